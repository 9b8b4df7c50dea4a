// The Excel writer: the description's sheets with the export's stamp in header and footer, checked formulas, and
// a last sheet that lists every formula and what became of it.
import type * as ExcelJS from "exceljs";
import { rememberOnce } from "../lib/remember";
import type { SheetCell, XlsxSheet } from "./description";
import { COLOURS, type ExportContext } from "./export-context";
import { cutTo, removeControls } from "./export-text";
import { cellPosition, checkFormula } from "./xlsx-formulas";

const loadExcel = rememberOnce(async () => {
  const module = await import("exceljs");
  return (module as unknown as { default?: typeof ExcelJS }).default ?? module;
});

const SHEET_NAME_LENGTH = 31;
const WIDTH_SAMPLE_ROWS = 500;
const MIN_WIDTH = 10;
const MAX_WIDTH = 60;
const PORTRAIT_COLUMNS = 6;
const HEADER_FOOTER_LENGTH = 255;
const TITLE_IN_HEADER = 80;
const ASSUMPTIONS = "Assumptions";
const ASSUMPTIONS_NOTE =
  "Formulas are calculated by Excel when the file is opened. Check every input and result before use.";
const CALCULATED = "Calculated when opened";
const argb = (hex: string) => `FF${hex}`;

interface FormulaRecord {
  sheet: string;
  cell: string;
  formula: string;
  status: string;
}

export async function buildXlsx(
  sheets: XlsxSheet[],
  title: string,
  context: ExportContext,
): Promise<{ bytes: Uint8Array; warnings: string[] }> {
  const Excel = await loadExcel();
  const workbook = new Excel.Workbook();
  workbook.creator = context.stamp.userDisplayName || context.stamp.appName;
  workbook.lastModifiedBy = context.stamp.appName;
  workbook.title = title;
  workbook.subject = context.stamp.domainName;
  workbook.description = context.stamp.notice;
  workbook.calcProperties = { fullCalcOnLoad: true };

  const names = uniqueSheetNames([...sheets.map((sheet) => sheet.name), ASSUMPTIONS]);
  const records: FormulaRecord[] = [];
  const warnings: string[] = [];
  sheets.forEach((sheet, index) => {
    const worksheet = workbook.addWorksheet(names[index]);
    writeSheet(worksheet, sheet, context, title);
    for (const { cell, formula } of sheet.formulas ?? []) {
      const record = writeFormula(worksheet, cell, formula);
      records.push({ sheet: names[index], cell, formula, status: record.ok ? CALCULATED : `Left as text: ${record.reason}` });
      if (!record.ok) {
        warnings.push(`The formula in ${names[index]}!${cell} was written as text because ${record.reason}.`);
      }
    }
  });
  if (records.length > 0) writeAssumptions(workbook.addWorksheet(names[sheets.length]), records, context, title);
  const buffer = await workbook.xlsx.writeBuffer();
  return { bytes: new Uint8Array(buffer as ArrayBuffer), warnings };
}

/** Names that differ ignoring case: a clash gets " (2)", " (3)" … within 31 characters. */
export function uniqueSheetNames(wanted: string[]): string[] {
  const taken = new Set<string>();
  return wanted.map((name) => {
    const base = cutTo(removeControls(name).trim(), SHEET_NAME_LENGTH) || "Sheet";
    let candidate = base;
    for (let number = 2; taken.has(candidate.toLowerCase()); number += 1) {
      const suffix = ` (${number})`;
      candidate = cutTo(base, SHEET_NAME_LENGTH - suffix.length) + suffix;
    }
    taken.add(candidate.toLowerCase());
    return candidate;
  });
}

function writeSheet(worksheet: ExcelJS.Worksheet, sheet: XlsxSheet, context: ExportContext, title: string) {
  const headers = sheet.columns?.map((column) => column.header) ?? [];
  if (headers.length > 0) {
    const row = worksheet.addRow(headers);
    row.eachCell((cell) => {
      cell.font = { bold: true, color: { argb: argb(COLOURS.heading) } };
      cell.fill = { type: "pattern", pattern: "solid", fgColor: { argb: argb(COLOURS.headerFill) } };
      cell.border = { bottom: { style: "thin", color: { argb: argb(COLOURS.border) } } };
    });
    worksheet.autoFilter = { from: { row: 1, column: 1 }, to: { row: 1, column: headers.length } };
    worksheet.views = [{ state: "frozen", ySplit: 1 }];
  }
  for (const row of sheet.rows) worksheet.addRow(row.map(cellValue));

  const columnCount = Math.max(headers.length, ...sheet.rows.map((row) => row.length), 1);
  const sample = [headers, ...sheet.rows.slice(0, WIDTH_SAMPLE_ROWS)];
  for (let index = 0; index < columnCount; index += 1) {
    const given = sheet.columns?.[index]?.width;
    worksheet.getColumn(index + 1).width = given ?? fittedWidth(sample.map((row) => row[index]));
  }
  worksheet.pageSetup = {
    paperSize: 9,
    orientation: columnCount > PORTRAIT_COLUMNS ? "landscape" : "portrait",
    fitToPage: true,
    fitToWidth: 1,
    fitToHeight: 0,
    ...(headers.length > 0 ? { printTitlesRow: "1:1" } : {}),
  };
  worksheet.headerFooter = headerFooter(context, title);
}

const cellValue = (cell: SheetCell | undefined) => (cell === null || cell === undefined ? null : cell);

/** The longest line among the cells plus 2, between 10 and 60. */
function fittedWidth(cells: (SheetCell | undefined)[]): number {
  let longest = 0;
  for (const cell of cells) {
    if (cell === null || cell === undefined) continue;
    for (const line of String(cell).split(/\r\n?|\n/)) longest = Math.max(longest, Array.from(line).length);
  }
  return Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, longest + 2));
}

function writeFormula(worksheet: ExcelJS.Worksheet, cell: string, formula: string) {
  const position = cellPosition(cell);
  const check = position ? checkFormula(formula) : ({ ok: false, reason: "its cell is far outside the data" } as const);
  if (!position) return check;
  // A refused formula stays visible as text, so nothing the answer asked for is lost.
  worksheet.getCell(position.row, position.column).value = check.ok ? { formula: check.formula } : formula;
  return check;
}

function writeAssumptions(worksheet: ExcelJS.Worksheet, records: FormulaRecord[], context: ExportContext, title: string) {
  for (const line of [title, context.fullLine, context.stamp.notice, ASSUMPTIONS_NOTE]) worksheet.addRow([line]);
  worksheet.getRow(1).font = { bold: true, size: 14, color: { argb: argb(COLOURS.heading) } };
  worksheet.addRow([]);
  const header = worksheet.addRow(["Sheet", "Cell", "Formula", "Status"]);
  header.eachCell((cell) => {
    cell.font = { bold: true, color: { argb: argb(COLOURS.heading) } };
    cell.fill = { type: "pattern", pattern: "solid", fgColor: { argb: argb(COLOURS.headerFill) } };
  });
  for (const record of records) worksheet.addRow([record.sheet, record.cell, record.formula, record.status]);
  [20, 10, 60, 44].forEach((width, index) => (worksheet.getColumn(index + 1).width = width));
  worksheet.pageSetup = { paperSize: 9, orientation: "portrait", fitToPage: true, fitToWidth: 1, fitToHeight: 0 };
  worksheet.headerFooter = headerFooter(context, title);
}

/** Header and footer codes: "&" in texts doubled, a font other than Calibri named, the left part shortened to fit. */
export function headerFooter(context: ExportContext, title: string) {
  const escape = (text: string) => text.replace(/&/g, "&&");
  const font = context.font.family === "Calibri" ? "" : `&"${context.font.family},Regular"`;
  const fit = (left: string, rest: string) => {
    let part = left;
    const whole = () => `&L${font}${escape(part)}${rest}`;
    while (whole().length > HEADER_FOOTER_LENGTH && part.length > 0) part = Array.from(part).slice(0, -1).join("");
    return whole();
  };
  const companyDomain = [context.stamp.companyName, context.stamp.domainName].filter(Boolean).join(" • ");
  return {
    oddHeader: fit(companyDomain, `&R${font}${escape(cutTo(title, TITLE_IN_HEADER))}`),
    oddFooter: fit(context.userLine, `&C${font}${escape(context.stamp.notice)}&R${font}Page &P of &N`),
  };
}
