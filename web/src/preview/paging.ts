// How the dock splits long content into pages.
export const TEXT_PAGE_CHARS = 20_000;
export const SHEET_PAGE_ROWS = 100;

/** Pages of at most 20,000 characters, each ending after its last line end when it holds one. */
export function textPages(text: string, pageChars = TEXT_PAGE_CHARS): string[] {
  const pages: string[] = [];
  let start = 0;
  while (start < text.length) {
    let end = Math.min(text.length, start + pageChars);
    if (end < text.length) {
      const window = text.slice(start, end);
      const lineEnd = Math.max(window.lastIndexOf("\n"), window.lastIndexOf("\r"));
      if (lineEnd >= 0) end = start + lineEnd + 1;
    }
    pages.push(text.slice(start, end));
    start = end;
  }
  return pages;
}

/** Column letters as spreadsheets name them: A … Z, AA, AB, … */
export function columnLetters(index: number): string {
  let letters = "";
  for (let rest = index + 1; rest > 0; rest = Math.floor((rest - 1) / 26)) {
    letters = String.fromCharCode(65 + ((rest - 1) % 26)) + letters;
  }
  return letters;
}

const IN_NUMBERS = new Intl.NumberFormat("en-IN");
export const formatCount = (value: number) => IN_NUMBERS.format(value);

/** "Rows 1–100 of 1,000", naming the file's own total when rows were cut. */
export function rowsStatus(page: number, keptRows: number, totalRows: number): string {
  const first = page * SHEET_PAGE_ROWS + 1;
  const last = Math.min(keptRows, (page + 1) * SHEET_PAGE_ROWS);
  const status = `Rows ${formatCount(first)}–${formatCount(last)} of ${formatCount(keptRows)}`;
  return totalRows > keptRows ? `${status} (the file has ${formatCount(totalRows)})` : status;
}

/**
 * The scale a PDF page is drawn at: the panel's width (at least 800 px) over the page's, in device pixels, and
 * never wider than 4,096 pixels.
 */
export function pdfPageScale(panelWidth: number, pageWidth: number, devicePixelRatio: number): number {
  return Math.min((Math.max(800, panelWidth) / pageWidth) * devicePixelRatio, 4_096 / pageWidth);
}
