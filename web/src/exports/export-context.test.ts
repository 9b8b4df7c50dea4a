import { describe, expect, it } from "vitest";
import { toBase64 } from "../lib/base64url";
import { makeExportContext, readPngLogo } from "./export-context";
import { exportFileName } from "./file-name";

/** The smallest PNG head the logo check reads: signature, then an IHDR chunk of 13 bytes and its CRC. */
function pngHead(width: number, height: number, length = 33, ihdrLength = 13): Uint8Array {
  const bytes = new Uint8Array(length);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const view = new DataView(bytes.buffer);
  view.setUint32(8, ihdrLength);
  bytes.set([0x49, 0x48, 0x44, 0x52], 12);
  view.setUint32(16, width);
  view.setUint32(20, height);
  return bytes;
}
const dataUrl = (bytes: Uint8Array) => `data:image/png;base64,${toBase64(bytes)}`;

describe("the export context", () => {
  const NOW = new Date("2026-01-04T18:30:00Z"); // already the 5th in India

  it("stamps company, domain, user and the date in India, with the notice", () => {
    const { context, warnings } = makeExportContext(
      { answerText: "a", companyName: "  Acme \n Pharma ", domainName: "Quality", userDisplayName: "x".repeat(90) },
      NOW,
    );
    expect(warnings).toEqual([]);
    expect(context.stamp).toMatchObject({ companyName: "Acme Pharma", dateIst: "05-01-2026", appName: "Corvane AI" });
    expect(context.stamp.userDisplayName).toHaveLength(80);
    expect(context.fullLine).toBe(`Acme Pharma • Quality • ${"x".repeat(80)} • 05-01-2026`);
    expect(context.footerLine).toBe(`${context.fullLine} • AI-assisted draft — review before use`);
    expect(makeExportContext({ answerText: "", userDisplayName: "Asha" }, NOW).context.fullLine).toBe("Asha • 05-01-2026");
  });

  it.each([
    ["29-02-2028", "29-02-2028"],
    ["29-02-2026", "05-01-2026"],
    ["31-04-2026", "05-01-2026"],
    ["5-1-2026", "05-01-2026"],
    [null, "05-01-2026"],
  ])("takes the date %s as %s", (date, expected) => {
    expect(makeExportContext({ answerText: "", date }, NOW).context.stamp.dateIst).toBe(expected);
  });

  it("cleans the title and the answer text", () => {
    const { context } = makeExportContext(
      { answerText: "a\r\nb\rc\u0000\u0085\ufffe\ud800d\te", title: " Batch\u0007 \t record " },
      NOW,
    );
    expect(context.answerText).toBe("a\nb\ncd\te");
    expect(context.title).toBe("Batch record");
  });

  it.each([
    ["Garamond", "Garamond", "serif"],
    ["Courier New", "Courier New", "mono"],
    ["Comic Sans MS", "Calibri", "sans"],
    [null, "Calibri", "sans"],
  ])("uses the font %s as %s", (font, family, kind) => {
    expect(makeExportContext({ answerText: "", font }, NOW).context.font).toEqual({ family, kind });
  });

  it.each([
    ["the smallest PNG head", dataUrl(pngHead(1, 1)), true],
    ["10,000 × 10,000", dataUrl(pngHead(10_000, 10_000)), true],
    ["2 MiB exactly", dataUrl(pngHead(300, 100, 2_097_152)), true],
    ["2 MiB and a byte", dataUrl(pngHead(300, 100, 2_097_153)), false],
    ["32 bytes", dataUrl(pngHead(1, 1, 32)), false],
    ["a width of 0", dataUrl(pngHead(0, 1)), false],
    ["a height of 10,001", dataUrl(pngHead(1, 10_001)), false],
    ["an IHDR of 12 bytes", dataUrl(pngHead(1, 1, 33, 12)), false],
    ["a JPEG address", `data:image/jpeg;base64,${toBase64(pngHead(1, 1))}`, false],
    ["broken base64", "data:image/png;base64,@@@@", false],
  ])("keeps the logo when it is %s: %s", (_name, logoDataUrl, kept) => {
    expect(readPngLogo(logoDataUrl) !== null).toBe(kept);
    const { context, warnings } = makeExportContext({ answerText: "", logoDataUrl }, NOW);
    expect(context.logo !== null).toBe(kept);
    expect(warnings).toEqual(kept ? [] : ["The company logo was left out because it is not a PNG image of at most 2 MB."]);
  });
});

describe("export file names", () => {
  it.each([
    ["CON: plan", "CON - plan 05-01-2026.docx"],
    ["CON.plan", "CON_.plan 05-01-2026.docx"],
    ["lpt9.x", "lpt9_.x 05-01-2026.docx"],
    ['Line 4 \\ 5 / 6 | "SOP" <draft>*?', "Line 4 - 5 - 6 - 'SOP' draft 05-01-2026.docx"],
    ["Plan...  ", "Plan 05-01-2026.docx"],
    ["?*<>", "Corvane AI export 05-01-2026.docx"],
    ["Qualität – Prüfplan", "Qualität – Prüfplan 05-01-2026.docx"],
  ])("names %j as %j", (title, name) => {
    expect(exportFileName(title, "05-01-2026", "docx")).toBe(name);
  });

  it("keeps the whole name within 120 code points", () => {
    const name = exportFileName("A😀".repeat(100), "05-01-2026", "pdf");
    expect(Array.from(name)).toHaveLength(120);
    expect(name).toBe(`${"A😀".repeat(52)}A 05-01-2026.pdf`);
  });
});
