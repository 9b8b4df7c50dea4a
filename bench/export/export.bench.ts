import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, bench, describe } from "vitest";
import { readPdf } from "../../web/tests/export-readers";
import { runBuildJob, type BuildJob } from "../../web/src/exports/build-job";
import type { DocxSection } from "../../web/src/exports/description";
import { makeExportContext } from "../../web/src/exports/export-context";

// A long procedure of the kind users ask for: 200 sections of a heading, seven paragraphs, five bullets and a
// small table, about 200 A4 pages as a PDF.
const SENTENCE = "The operator checks the line clearance record against the batch sheet before the next lot starts. ";
const SECTIONS: DocxSection[] = Array.from({ length: 200 }, (_, index) => ({
  heading: `Step ${index + 1}: line clearance`,
  paragraphs: Array.from({ length: 7 }, () => SENTENCE.repeat(4).trim()),
  bullets: Array.from({ length: 5 }, (_, bullet) => `Check point ${bullet + 1} of step ${index + 1}`),
  table: { headers: ["Item", "Limit", "Result"], rows: Array.from({ length: 5 }, (_, row) => [`Item ${row + 1}`, 60, "Pass"]) },
}));
const TITLE = "Line clearance procedure";

// The peers load the libraries from the page's own installation.
const fromWeb = createRequire(new URL("../../web/package.json", import.meta.url));
const load = async <T>(name: string): Promise<T> => {
  const module = (await import(fromWeb.resolve(name))) as { default?: T } & T;
  return module.default ?? module;
};

const { context } = makeExportContext({
  answerText: "",
  companyName: "Acme Pharma",
  domainName: "Quality",
  userDisplayName: "Asha Rao",
});
const job = (type: "docx" | "pdf"): BuildJob => ({
  kind: "description",
  description: { type, title: TITLE, docx: { sections: SECTIONS } },
  title: TITLE,
  context,
  now: Date.now(),
});

// A stock list of 5,000 rows and 10 columns with a total formula per column.
const COLUMNS = Array.from({ length: 10 }, (_, index) => ({ header: `Column ${index + 1}` }));
const ROWS = Array.from({ length: 5_000 }, (_, row) => COLUMNS.map((_, column) => (column === 0 ? `Item ${row + 1}` : row * column)));
const workbookJob: BuildJob = {
  kind: "description",
  description: {
    type: "xlsx",
    title: "Stock list",
    xlsx: {
      sheets: [{
        name: "Stock",
        columns: COLUMNS,
        rows: ROWS,
        formulas: COLUMNS.slice(1).map((_, index) => {
          const letter = String.fromCharCode(66 + index);
          return { cell: `${letter}5002`, formula: `=SUM(${letter}2:${letter}5001)` };
        }),
      }],
    },
  },
  title: "Stock list",
  context,
  now: Date.now(),
};

/** The workbook library on its own: the same cells, without styles, set-up, stamp or formula checks. */
async function plainXlsx(): Promise<Uint8Array> {
  const Excel = await load<typeof import("exceljs")>("exceljs");
  const workbook = new Excel.Workbook();
  const sheet = workbook.addWorksheet("Stock");
  sheet.addRow(COLUMNS.map((column) => column.header));
  for (const row of ROWS) sheet.addRow(row);
  return new Uint8Array((await workbook.xlsx.writeBuffer()) as ArrayBuffer);
}

/** The same content as markdown, for a converter that reads it. */
function markdown(): string {
  const lines = [`# ${TITLE}`, ""];
  for (const section of SECTIONS) {
    lines.push(`## ${section.heading}`, "", ...(section.paragraphs ?? []).flatMap((p) => [p, ""]));
    lines.push(...(section.bullets ?? []).map((b) => `- ${b}`), "");
    const table = section.table!;
    lines.push(`| ${table.headers!.join(" | ")} |`, `|${table.headers!.map(() => "---").join("|")}|`);
    lines.push(...table.rows!.map((row) => `| ${row.join(" | ")} |`), "");
  }
  return lines.join("\n");
}

/** The libraries on their own: the same text as plain paragraphs, without stamp, styles, lists or tables. */
async function plainDocx(): Promise<Uint8Array> {
  const { Document, Packer, Paragraph } = await load<typeof import("docx")>("docx");
  const children = SECTIONS.flatMap((section) => [
    new Paragraph(section.heading ?? ""),
    ...[...(section.paragraphs ?? []), ...(section.bullets ?? [])].map((text) => new Paragraph(text)),
    ...section.table!.rows!.map((row) => new Paragraph(row.join("  "))),
  ]);
  return new Uint8Array(await Packer.toArrayBuffer(new Document({ sections: [{ children }] })));
}

async function plainPdf(): Promise<Uint8Array> {
  const pdfMake = await load<typeof import("pdfmake/build/pdfmake")>("pdfmake/build/pdfmake");
  pdfMake.setUrlAccessPolicy(() => false);
  pdfMake.addFontContainer(await load("pdfmake/build/fonts/Roboto"));
  const content = SECTIONS.flatMap((section) => [
    section.heading ?? "",
    ...[...(section.paragraphs ?? []), ...(section.bullets ?? [])],
    ...section.table!.rows!.map((row) => row.join("  ")),
  ]);
  const bytes = await pdfMake.createPdf({ pageSize: "A4", content }).getBuffer();
  return new Uint8Array(bytes);
}

const folder = mkdtempSync(join(tmpdir(), "export-bench-"));
const source = join(folder, "procedure.md");
const hasPandoc = spawnSync("pandoc", ["--version"]).status === 0;

beforeAll(async () => {
  writeFileSync(source, markdown());
  const { pages } = await readPdf((await runBuildJob(job("pdf"))).bytes);
  console.log(`The PDF export has ${pages.length} pages.`);
  if (!hasPandoc) console.log("pandoc is not installed; the Word export is compared with the library alone.");
});
afterAll(() => rmSync(folder, { recursive: true, force: true }));

const OPTIONS = { iterations: 3, warmupIterations: 1, time: 0, warmupTime: 0 };

describe("200-page Word document", () => {
  bench("our export (stamp, styles, lists, tables)", async () => void (await runBuildJob(job("docx"))), OPTIONS);
  bench("docx library, plain paragraphs", async () => void (await plainDocx()), OPTIONS);
  if (hasPandoc) {
    bench("pandoc, markdown to docx", () => {
      const run = spawnSync("pandoc", ["-f", "markdown", "-t", "docx", "-o", join(folder, "peer.docx"), source]);
      if (run.status !== 0) throw new Error(String(run.stderr));
    }, OPTIONS);
  }
});

describe("200-page PDF document", () => {
  bench("our export (stamp, styles, lists, tables)", async () => void (await runBuildJob(job("pdf"))), OPTIONS);
  bench("pdfmake library, plain paragraphs", async () => void (await plainPdf()), OPTIONS);
});

describe("5,000-row Excel workbook", () => {
  bench("our export (styles, set-up, stamp, checked formulas)", async () => void (await runBuildJob(workbookJob)), OPTIONS);
  bench("exceljs library, plain cells", async () => void (await plainXlsx()), OPTIONS);
});
