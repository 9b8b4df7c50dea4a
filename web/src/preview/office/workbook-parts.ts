// Which parts of a workbook the preview reads: the workbook, its sheets, strings, styles and the few parts
// around them that the loader expects. Pictures, macros, embedded objects and external links are never read.
const FIXED = new Set([
  "[Content_Types].xml",
  "_rels/.rels",
  "docProps/app.xml",
  "docProps/core.xml",
  "xl/workbook.xml",
  "xl/_rels/workbook.xml.rels",
  "xl/styles.xml",
  "xl/sharedStrings.xml",
]);

const PATTERNS = [
  /^xl\/theme\/[A-Za-z0-9]+\.xml$/,
  /^xl\/drawings\/[A-Za-z0-9]+\.(?:xml|vml)$/,
  /^xl\/drawings\/_rels\/[A-Za-z0-9]+\.(?:xml|vml)\.rels$/,
  /^xl\/worksheets\/sheet[0-9]+\.xml$/,
  /^xl\/worksheets\/_rels\/sheet[0-9]+\.xml\.rels$/,
  /^xl\/comments[0-9]+\.xml$/,
  /^xl\/tables\/table[0-9]+\.xml$/,
];

export const SHEET_PART = /^xl\/worksheets\/sheet[0-9]+\.xml$/;
export const SHARED_STRINGS_PART = "xl/sharedStrings.xml";

export function isWorkbookPart(name: string): boolean {
  return FIXED.has(name) || PATTERNS.some((pattern) => pattern.test(name));
}
