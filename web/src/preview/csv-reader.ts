// A CSV file as one sheet of text cells.
import type { Sheet } from "./preview-model";
import { COLUMNS_CUT, ROWS_CUT } from "./texts";

export const MAX_SHEET_ROWS = 1_000;
export const MAX_SHEET_COLUMNS = 200;
const CSV_COLUMN_WIDTH = 14;

/** ";" when the first line, outside quotes, holds more semicolons than commas. */
export function csvDelimiter(text: string): ";" | "," {
  let semicolons = 0;
  let commas = 0;
  let quoted = false;
  for (const char of text) {
    if (char === '"') quoted = !quoted;
    else if (!quoted && (char === "\n" || char === "\r")) break;
    else if (!quoted && char === ";") semicolons += 1;
    else if (!quoted && char === ",") commas += 1;
  }
  return semicolons > commas ? ";" : ",";
}

export interface CsvSheet {
  sheet: Sheet;
  warnings: string[];
}

export function readCsv(text: string, sheetName: string): CsvSheet {
  const delimiter = csvDelimiter(text);
  const rows: string[][] = [];
  let totalRows = 0;
  let columnsCut = false;
  let row: string[] = [];
  let field = "";
  let index = 0;
  const endField = () => {
    if (row.length < MAX_SHEET_COLUMNS) row.push(field);
    else columnsCut = true;
    field = "";
  };
  const endRow = () => {
    endField();
    totalRows += 1;
    if (rows.length < MAX_SHEET_ROWS) rows.push(row);
    row = [];
  };
  while (index < text.length) {
    const char = text[index]!;
    if (char === '"' && field === "") {
      // A quoted field runs to the lone closing quote; two quotes stand for one.
      index += 1;
      while (index < text.length) {
        if (text[index] === '"') {
          if (text[index + 1] === '"') {
            field += '"';
            index += 2;
            continue;
          }
          index += 1;
          break;
        }
        field += text[index];
        index += 1;
      }
      continue;
    }
    if (char === delimiter) endField();
    else if (char === "\r" || char === "\n") {
      endRow();
      if (char === "\r" && text[index + 1] === "\n") index += 1;
    } else field += char;
    index += 1;
  }
  if (field !== "" || row.length > 0) endRow();
  const width = Math.max(0, ...rows.map((cells) => cells.length));
  const warnings: string[] = [];
  if (totalRows > MAX_SHEET_ROWS) warnings.push(ROWS_CUT);
  if (columnsCut) warnings.push(COLUMNS_CUT);
  return {
    sheet: {
      name: sheetName,
      columns: Array.from({ length: width }, () => CSV_COLUMN_WIDTH),
      rows: rows.map((cells) => cells.map((value) => ({ value, formula: null }))),
      frozenRows: 0,
      totalRows,
    },
    warnings,
  };
}
