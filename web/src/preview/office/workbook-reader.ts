// Reads a workbook for the preview with little memory: only the parts a grid needs, each sheet cut after its
// first rows while it inflates, shared strings cut after the last one those rows use, then the rest handed to
// ExcelJS as a small stored ZIP.
import type { RangedReader } from "../../host/ranged-reader";
import type { Sheet, SheetCell } from "../preview-model";
import { COLUMNS_CUT, ROWS_CUT } from "../texts";
import { highestSharedString, KEPT_ROWS, scanSharedStrings, scanSheet, type PartScan } from "./sheet-cut";
import { byteString, byteStringBytes } from "../../lib/byte-string";
import { storedZip, type StoredPart } from "../../lib/stored-zip";
import { isWorkbookPart, SHARED_STRINGS_PART, SHEET_PART } from "./workbook-parts";
import { isReadable, readEntry, readZipDirectory, streamEntry, ZipRefused, type ZipEntry } from "../../lib/zip-reader";

const MIB = 1_048_576;
const SHEETS_BUDGET = 16 * MIB;
const SHEET_MINIMUM = 256 * 1024;
const SHEET_SLACK = 4 * MIB;
const SHARED_STRINGS_LIMIT = 16 * MIB;
const OTHER_PARTS_BUDGET = 16 * MIB;
export const KEPT_CELLS = 200;

export interface WorkbookPreview {
  sheets: Sheet[];
  warnings: string[];
}

interface CutSheet {
  name: string;
  cut: boolean;
  lastRow: number;
}

/** Any refusal (container, part or loader) is thrown; the caller shows the "too large" notice. */
export async function readWorkbook(reader: RangedReader): Promise<WorkbookPreview> {
  const entries = (await readZipDirectory(reader)).filter((entry) => isWorkbookPart(entry.name) && isReadable(entry));
  const parts: StoredPart[] = [];
  const sheets = entries.filter((entry) => SHEET_PART.test(entry.name));
  const cuts: CutSheet[] = [];
  let sheetBudget = SHEETS_BUDGET;
  let highestString = -1;
  for (const [index, entry] of sheets.entries()) {
    const cap = Math.max(SHEET_MINIMUM, Math.floor(sheetBudget / (sheets.length - index)));
    const scan = await scanPart(reader, entry, cap + SHEET_SLACK, scanSheet(cap));
    sheetBudget = Math.max(0, sheetBudget - scan.xml.length);
    highestString = Math.max(highestString, highestSharedString(scan.xml));
    cuts.push({ name: entry.name, cut: scan.cut, lastRow: scan.lastRow });
    parts.push({ name: entry.name, bytes: byteStringBytes(scan.xml) });
  }
  let otherBudget = OTHER_PARTS_BUDGET;
  for (const entry of entries) {
    if (SHEET_PART.test(entry.name)) continue;
    if (entry.name === SHARED_STRINGS_PART) {
      const scan = await scanPart(reader, entry, SHARED_STRINGS_LIMIT, scanSharedStrings(highestString + 1));
      parts.push({ name: entry.name, bytes: byteStringBytes(scan.xml) });
      continue;
    }
    const bytes = await readEntry(reader, entry, otherBudget);
    otherBudget -= bytes.length;
    parts.push({ name: entry.name, bytes });
  }
  return loadSheets(storedZip(parts), cuts);
}

async function scanPart(reader: RangedReader, entry: ZipEntry, limit: number, scan: PartScan) {
  await streamEntry(reader, entry, limit, (chunk) => scan.push(byteString(chunk)));
  return scan.finish();
}

type ExcelCell = import("exceljs").Cell;

async function loadSheets(zip: Uint8Array, cuts: CutSheet[]): Promise<WorkbookPreview> {
  const { default: ExcelJS } = await import("exceljs");
  const workbook = new ExcelJS.Workbook();
  try {
    await workbook.xlsx.load(zip.buffer.slice(zip.byteOffset, zip.byteOffset + zip.byteLength) as ArrayBuffer);
  } catch {
    throw new ZipRefused("the workbook could not be loaded");
  }
  let rowsCut = false;
  let columnsCut = false;
  const sheets = workbook.worksheets.map((worksheet, index): Sheet => {
    const cut = cuts[index];
    const rows: SheetCell[][] = [];
    const lastRow = Math.min(KEPT_ROWS, worksheet.actualRowCount === 0 ? 0 : worksheet.lastRow?.number ?? 0);
    for (let number = 1; number <= lastRow; number += 1) {
      const row = worksheet.getRow(number);
      if (row.cellCount > KEPT_CELLS) columnsCut = true;
      const cells: SheetCell[] = [];
      for (let column = 1; column <= Math.min(row.cellCount, KEPT_CELLS); column += 1) cells.push(cellOf(row.getCell(column)));
      while (cells.length > 0 && cells[cells.length - 1]!.value === "" && cells[cells.length - 1]!.formula === null) cells.pop();
      rows.push(cells);
    }
    while (rows.length > 0 && rows[rows.length - 1]!.length === 0) rows.pop();
    const totalRows = Math.max(rows.length, cut?.cut ? cut.lastRow : rows.length);
    if (totalRows > rows.length) rowsCut = true;
    const width = Math.max(0, ...rows.map((cells) => cells.length));
    const columns = Array.from({ length: width }, (_, column) => Math.round(worksheet.getColumn(column + 1).width ?? 10));
    const view = worksheet.views?.[0];
    return {
      name: worksheet.state === "visible" ? worksheet.name : `${worksheet.name} (hidden)`,
      columns,
      rows,
      frozenRows: view?.state === "frozen" ? (view.ySplit ?? 0) : 0,
      totalRows,
    };
  });
  const warnings = [...(rowsCut ? [ROWS_CUT] : []), ...(columnsCut ? [COLUMNS_CUT] : [])];
  return { sheets, warnings };
}

function cellOf(cell: ExcelCell): SheetCell {
  const formula = cell.formula ? `=${cell.formula}` : null;
  return { value: textOf(formula ? (cell.result as unknown) : cell.value), formula };
}

function textOf(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (value instanceof Date) return dateText(value);
  if (typeof value !== "object") return String(value);
  const object = value as { richText?: { text: string }[]; text?: unknown; error?: string; result?: unknown };
  if (object.richText) return object.richText.map((run) => run.text).join("");
  if (object.error) return object.error;
  if (object.text !== undefined) return textOf(object.text);
  if ("result" in object) return textOf(object.result);
  return "";
}

const two = (value: number) => String(value).padStart(2, "0");

/** Day-month-year, with hours and minutes when the time is not midnight. */
function dateText(date: Date): string {
  const day = `${two(date.getUTCDate())}-${two(date.getUTCMonth() + 1)}-${date.getUTCFullYear()}`;
  const midnight = date.getUTCHours() === 0 && date.getUTCMinutes() === 0;
  return midnight ? day : `${day} ${two(date.getUTCHours())}:${two(date.getUTCMinutes())}`;
}
