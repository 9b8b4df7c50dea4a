import { describe, expect, it } from "vitest";
import { columnLetters, rowsStatus } from "../paging";
import { COLUMNS_CUT, ROWS_CUT } from "../texts";
import { countingReader, zipOf } from "../../../tests/zips";
import { workbookParts } from "./test-zips";
import { readWorkbook } from "./workbook-reader";
import { bytesReader } from "../../lib/zip-reader";

const MIB = 1_048_576;

function numberRows(count: number, from = 1): string {
  let rows = "";
  for (let row = from; row < from + count; row += 1) rows += `<row r="${row}"><c r="A${row}"><v>${row}</v></c><c r="B${row}" t="s"><v>${row - 1}</v></c></row>`;
  return rows;
}

function sharedStrings(count: number): string {
  let items = "";
  for (let index = 0; index < count; index += 1) items += `<si><t>text ${index}</t></si>`;
  return `<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="${count}" uniqueCount="${count}">${items}</sst>`;
}

function noise(length: number): Uint8Array {
  const bytes = new Uint8Array(length);
  for (let at = 0; at < length; at += 65_536) crypto.getRandomValues(bytes.subarray(at, at + 65_536));
  return bytes;
}

describe("workbook reader", () => {
  it("keeps the first 1,000 of 100,000 rows, naming the total, paged a hundred at a time", async () => {
    const parts = workbookParts([{ name: "Data", rows: numberRows(100_000), dimension: "A1:B100000" }], {
      "xl/sharedStrings.xml": sharedStrings(100_000),
    });
    const bytes = await zipOf(parts);
    const { sheets, warnings } = await readWorkbook(bytesReader(bytes));
    const [sheet] = sheets;
    expect(sheet!.rows).toHaveLength(1_000);
    expect(sheet!.totalRows).toBe(100_000);
    expect(sheet!.rows[999]).toEqual([{ value: "1000", formula: null }, { value: "text 999", formula: null }]);
    expect(warnings).toEqual([ROWS_CUT]);
    expect(rowsStatus(9, sheet!.rows.length, sheet!.totalRows)).toBe("Rows 901–1,000 of 1,000 (the file has 1,00,000)");
  });

  it("shows formulas, dates, rich text, links, errors, hidden sheets and frozen rows", async () => {
    const cells =
      '<row r="1"><c r="A1"><f>SUM(B1:C1)</f><v>5</v></c><c r="B1"><v>2</v></c><c r="C1"><v>3</v></c><c r="D1" t="e"><v>#N/A</v></c><c r="E1"/></row>' +
      '<row r="2"><c r="A2" t="inlineStr"><is><r><t>bold </t></r><r><t>plain</t></r></is></c><c r="B2" s="1"><v>45292</v></c><c r="C2" s="1"><v>45292.5</v></c></row>';
    const styles =
      '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="dd/mm/yyyy hh:mm"/></numFmts>' +
      '<fonts count="1"><font/></fonts><fills count="1"><fill/></fills><borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs>' +
      '<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/></cellXfs></styleSheet>';
    const parts = workbookParts([{ name: "Sums", rows: cells }, { name: "Old", rows: "", state: "hidden" }], { "xl/styles.xml": styles });
    parts["xl/worksheets/sheet1.xml"] = (parts["xl/worksheets/sheet1.xml"] as string).replace(
      "<sheetData>",
      '<sheetViews><sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" state="frozen"/></sheetView></sheetViews><sheetData>',
    );
    const { sheets, warnings } = await readWorkbook(bytesReader(await zipOf(parts)));
    expect(sheets.map((sheet) => [sheet.name, sheet.frozenRows, sheet.totalRows])).toEqual([
      ["Sums", 1, 2],
      ["Old (hidden)", 0, 0],
    ]);
    expect(sheets[0]!.rows).toEqual([
      [{ value: "5", formula: "=SUM(B1:C1)" }, { value: "2", formula: null }, { value: "3", formula: null }, { value: "#N/A", formula: null }],
      [{ value: "bold plain", formula: null }, { value: "01-01-2024", formula: null }, { value: "01-01-2024 12:00", formula: null }],
    ]);
    expect(warnings).toEqual([]);
  });

  it("gives sheet and shared-string text outside ASCII back unchanged", async () => {
    const text = "Prüfung — 5 € ‘ok’";
    const cells = `<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>${text}</t></is></c></row>`;
    const parts = workbookParts([{ name: "Qualität", rows: cells }], { "xl/sharedStrings.xml": `<sst><si><t>${text}</t></si></sst>` });
    parts["xl/worksheets/sheet1.xml"] = (parts["xl/worksheets/sheet1.xml"] as string).replace("</worksheet>", `<headerFooter><oddFooter>&amp;C${text}</oddFooter></headerFooter></worksheet>`);
    const { sheets } = await readWorkbook(bytesReader(await zipOf(parts)));
    expect(sheets.map((sheet) => [sheet.name, sheet.rows])).toEqual([["Qualität", [[{ value: text, formula: null }, { value: text, formula: null }]]]]);
  });

  it("keeps 200 cells a row and warns", async () => {
    let row = '<row r="1">';
    for (let column = 1; column <= 201; column += 1) row += `<c r="${columnLetters(column - 1)}1"><v>${column}</v></c>`;
    const { sheets, warnings } = await readWorkbook(bytesReader(await zipOf(workbookParts([{ name: "Wide", rows: `${row}</row>` }]))));
    expect(sheets[0]!.rows[0]).toHaveLength(200);
    expect(warnings).toEqual([COLUMNS_CUT]);
  });

  it("never reads parts outside the workbook's own", async () => {
    const parts = workbookParts([{ name: "A", rows: numberRows(1) }], {
      "xl/sharedStrings.xml": sharedStrings(1),
      "xl/vbaProject.bin": new Uint8Array(MIB),
      "xl/externalLinks/externalLink1.xml": "<externalLink/>".repeat(50_000),
      "xl/media/image1.png": noise(2 * MIB),
    });
    const bytes = await zipOf(parts);
    const reader = countingReader(bytes);
    await readWorkbook(reader);
    const outside = bytes.length - (await zipOf({ ...parts, "xl/vbaProject.bin": "", "xl/externalLinks/externalLink1.xml": "", "xl/media/image1.png": "" })).length;
    expect(outside).toBeGreaterThan(2 * MIB);
    expect(reader.bytesRead).toBeLessThan(bytes.length - outside + 70_000);
  });

  it.each([
    ["a shared-strings bomb", { "xl/sharedStrings.xml": `<sst><si><t>${"x".repeat(17 * MIB)}</t></si><si><t>b</t></si></sst>` }, numberRows(1)],
    ["a sheet whose head never reaches its rows", {}, ""],
  ])("refuses %s", async (_, extra, rows) => {
    const parts = workbookParts([{ name: "A", rows }], extra);
    if (!rows) parts["xl/worksheets/sheet1.xml"] = `<worksheet>${" ".repeat(5 * MIB)}<sheetData/></worksheet>`;
    if (rows) parts["xl/worksheets/sheet1.xml"] = (parts["xl/worksheets/sheet1.xml"] as string).replace("<v>0</v>", "<v>1</v>");
    await expect(readWorkbook(bytesReader(await zipOf(parts)))).rejects.toThrow();
  });
});
