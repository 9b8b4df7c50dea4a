import PostalMime from "postal-mime";
import { describe, expect, it } from "vitest";
import { inThreadWorker, readDocx, readPdf } from "../../tests/export-readers";
import { toBase64 } from "../lib/base64url";
import { buildExport, MAX_ANSWER_LENGTH } from "./build-export";
import type { ExportContextInput } from "./export-context";
import { createTimedRunner, type BuildRunner, type BuildWorker } from "./timed-runner";

const NOW = new Date("2026-01-05T06:00:00Z");
const NOTICE = "AI-assisted draft — review before use";

// A 1 × 1 PNG, complete, so both writers embed it.
const LOGO = `data:image/png;base64,${toBase64(
  Uint8Array.from(
    atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAgH/eL9GtQAAAABJRU5ErkJggg=="),
    (c) => c.charCodeAt(0),
  ),
)}`;

const PROFILE: ExportContextInput = {
  answerText: "",
  companyName: "Acme Pharma",
  domainName: "Quality",
  userDisplayName: "Asha Rao",
  logoDataUrl: LOGO,
};

const SECTIONS = [
  {
    heading: "Scope",
    paragraphs: ["Applies to line 4.\nAnd to line 5."],
    bullets: ["Wear gloves", "Log the batch"],
    table: { headers: ["Step", "Limit"], rows: [["Rinse", 60]] },
  },
];

const runner = () => createTimedRunner(inThreadWorker, 60_000);

describe("building an answer's file", () => {
  it("writes a Word document whose text, stamp and notice another reader finds", async () => {
    const result = await buildExport(
      { type: "docx", title: "Line clearance: SOP", docx: { sections: SECTIONS } },
      PROFILE,
      { runner: runner(), now: NOW },
    );
    expect(result).toMatchObject({ kind: "docx", fallback: null, warnings: [] });
    expect(result.primary).toMatchObject({ fileName: "Line clearance - SOP 05-01-2026.docx", filterName: "Word document" });
    const read = await readDocx(result.primary.bytes);
    expect(read.text.split(/\n+/).filter(Boolean)).toEqual([
      "Line clearance: SOP", "Scope", "Applies to line 4.", "And to line 5.", "Wear gloves", "Log the batch",
      "Step", "Limit", "Rinse", "60",
    ]);
    // The table's first row is its repeated, shaded header row.
    expect(read.body).toMatch(/<w:tblHeader\/>[\s\S]*?w:fill="E0F2FE"[\s\S]*?Step/);
    expect(read.header).toContain("Acme Pharma");
    expect(read.header).toContain(" • Quality");
    expect(read.footer).toContain(`Asha Rao • 05-01-2026 • ${NOTICE}`);
    expect(read.footer).toMatch(/PAGE[\s\S]*NUMPAGES/);
    expect(read.core).toContain(`<dc:description>${NOTICE}</dc:description>`);
    expect(read.core).toContain("<dc:creator>Asha Rao</dc:creator>");
    expect(read.media).toBe(1);
  });

  it("writes a PDF whose pages another reader finds the text, stamp and notice on", async () => {
    const many = Array.from({ length: 120 }, (_, index) => `Check point ${index + 1} Δ`);
    const result = await buildExport(
      { type: "pdf", title: "Cleaning plan", docx: { sections: [...SECTIONS, { heading: "Checks", bullets: many }] } },
      { ...PROFILE, font: "Georgia" },
      { runner: runner(), now: NOW },
    );
    expect(result).toMatchObject({ kind: "pdf", fallback: null, preview: { format: "pdf" } });
    expect(result.primary).toMatchObject({ fileName: "Cleaning plan 05-01-2026.pdf", mimeType: "application/pdf" });
    const { pages, info } = await readPdf(result.primary.bytes);
    expect(pages.length).toBeGreaterThan(1);
    expect(pages[0]).toContain("Cleaning plan");
    expect(pages[0]).toContain("Applies to line 4.");
    pages.forEach((page, index) => {
      expect(page).toContain("Acme Pharma • Quality");
      expect(page).toContain(`Asha Rao • 05-01-2026 • ${NOTICE}`);
      expect(page).toContain(`Page ${index + 1} of ${pages.length}`);
    });
    // A run the standard fonts cannot show is still set, in the Unicode font.
    expect(pages.at(-1)).toContain("Check point 120 Δ");
    expect(info).toMatchObject({ Title: "Cleaning plan", Author: "Asha Rao", Subject: "Quality", Keywords: NOTICE });
  });

  it("writes an e-mail draft as a message file", async () => {
    const result = await buildExport(
      { type: "email", title: "Shift handover", email: { subject: "Handover at 14:00", body: "Line 4 is clean." } },
      PROFILE,
      { runner: runner(), now: NOW },
    );
    expect(result).toMatchObject({ kind: "email", fallback: null, warnings: [], preview: { format: "eml" } });
    expect(result.primary).toMatchObject({
      fileName: "Shift handover 05-01-2026.eml",
      mimeType: "message/rfc822",
      filterName: "Email message",
    });
    const mail = await PostalMime.parse(result.primary.bytes.slice().buffer);
    expect([mail.subject, mail.text?.trim()]).toEqual(["Handover at 14:00", "Line 4 is clean."]);
  });

  it("saves a chart as its cleaned SVG, and says when no PNG copy can be drawn", async () => {
    const result = await buildExport(
      { type: "chart", title: "Yield", chart: { kind: "bar", labels: ["A", "B"], series: [{ name: "<script>x", values: [1, 2] }] } },
      PROFILE,
      { runner: runner(), now: NOW },
    );
    expect(result).toMatchObject({ kind: "chart", fallback: null, preview: { format: "svg" } });
    expect(result.warnings).toEqual(["A PNG copy cannot be made here; the SVG file is available."]);
    expect(result.primary).toMatchObject({ fileName: "Yield 05-01-2026.svg", mimeType: "image/svg+xml" });
    const svg = new TextDecoder().decode(result.primary.bytes);
    expect(svg).toMatch(/^<svg[^>]*xmlns="http:\/\/www.w3.org\/2000\/svg"/);
    expect(svg).toContain("&lt;script&gt;x");
    expect(svg).not.toContain("<script");
    expect(result.alternates).toEqual([]);
  });

  it.each([
    ["no description", null, [], "missing"],
    ["an invalid description", { type: "docx", title: "" }, ["The file details in the answer were not valid, so the answer was saved as a Word document."], "invalid"],
  ])("saves the answer as a Word document for %s", async (_name, description, warnings, reason) => {
    const answerText = "# Deviation report\n\nThe **batch 7** result was out of range.\n\n```corvaneai-export\n{}\n```";
    const result = await buildExport(description, { ...PROFILE, answerText }, { runner: runner(), now: NOW });
    expect(result).toMatchObject({ kind: "docx", title: "Deviation report", fallback: reason, warnings });
    expect(result.primary.fileName).toBe("Deviation report 05-01-2026.docx");
    const read = await readDocx(result.primary.bytes);
    expect(read.text.split(/\n+/).filter(Boolean)).toEqual(["Deviation report", "The batch 7 result was out of range."]);
    expect(read.html).toContain("<strong>batch 7</strong>");
  });

  it("counts every numbered list of the answer from one", async () => {
    const answerText = "1. Stop the line\n2. Tag it\n\nThen:\n\n1. Clean\n2. Release";
    const result = await buildExport(null, { ...PROFILE, answerText }, { runner: runner(), now: NOW });
    const { body } = await readDocx(result.primary.bytes);
    const lists = [...body.matchAll(/<w:numId w:val="(\d+)"\/>/g)].map((match) => match[1]);
    expect(lists).toHaveLength(4);
    expect(new Set(lists.slice(0, 2)).size).toBe(1);
    expect(lists[2]).not.toBe(lists[0]);
  });

  it("says so when the answer it falls back to is empty", async () => {
    const result = await buildExport(undefined, { ...PROFILE, answerText: "\n\n" }, { runner: runner(), now: NOW });
    expect(result).toMatchObject({ title: "Corvane AI answer", fallback: "missing" });
    expect((await readDocx(result.primary.bytes)).text.split(/\n+/).filter(Boolean)).toEqual([
      "Corvane AI answer",
      "The answer was empty.",
    ]);
  });

  it("keeps the description's title when a kind cannot be built, and cuts a very long answer", async () => {
    const answerText = `intro ${"x".repeat(MAX_ANSWER_LENGTH)}`;
    const inner = runner();
    const failing: BuildRunner = (job) => (job.kind === "description" ? Promise.reject(new Error("broken")) : inner(job));
    const result = await buildExport(
      { type: "email", title: "Shift handover", email: { subject: "Handover", body: "b" } },
      { ...PROFILE, answerText },
      { runner: failing, now: NOW },
    );
    expect(result).toMatchObject({ kind: "docx", title: "Shift handover", fallback: "build-failed" });
    expect(result.warnings).toEqual([
      "The answer is very long; only its first 1,000,000 characters are in the document.",
      "The email could not be made from the answer, so the answer was saved as a Word document.",
    ]);
    const read = await readDocx(result.primary.bytes);
    expect(read.text.replace(/\s/g, "").length).toBe("Shifthandover".length + MAX_ANSWER_LENGTH - 1);
  });

  it("stops a build that runs too long and saves the answer as a Word document instead", async () => {
    const made: (BuildWorker & { terminated: boolean })[] = [];
    const stuck = (): BuildWorker & { terminated: boolean } => ({
      onmessage: null,
      onerror: null,
      terminated: false,
      postMessage() {},
      terminate() {
        this.terminated = true;
      },
    });
    const factory = () => {
      const worker = made.length === 0 ? stuck() : inThreadWorker();
      made.push(worker);
      return worker;
    };
    const result = await buildExport(
      { type: "docx", title: "Huge", docx: { sections: SECTIONS } },
      { ...PROFILE, answerText: "The answer." },
      { runner: createTimedRunner(factory, 50), now: NOW },
    );
    expect(made.map((worker) => worker.terminated)).toEqual([true, false]);
    expect(result).toMatchObject({ kind: "docx", title: "Huge", fallback: "build-failed" });
    expect(result.warnings).toEqual([
      "The Word document could not be made from the answer, so the answer was saved as a Word document.",
    ]);
    expect((await readDocx(result.primary.bytes)).text).toContain("The answer.");
  });
});
