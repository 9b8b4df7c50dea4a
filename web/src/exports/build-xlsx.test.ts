import ExcelJS from "exceljs";
import JSZip from "jszip";
import { describe, expect, it } from "vitest";
import { buildXlsx, headerFooter, uniqueSheetNames } from "./build-xlsx";
import type { XlsxSheet } from "./description";
import { makeExportContext } from "./export-context";

const { context } = makeExportContext(
  { answerText: "", companyName: "Acme & Sons", domainName: "Quality", userDisplayName: "Asha Rao", date: "05-01-2026" },
);

async function read(bytes: Uint8Array) {
  const workbook = new ExcelJS.Workbook();
  await workbook.xlsx.load(bytes.slice().buffer);
  return workbook;
}

describe("Excel workbooks", () => {
  it("reads back with its sheets, header row, widths, page set-up, stamp and checked formulas", async () => {
    const sheets: XlsxSheet[] = [
      {
        name: "Batch",
        columns: [{ header: "Item", width: 30 }, { header: "Qty" }, { header: "Note" }],
        rows: [["Gloves", 4, "=cmd|'/c calc'!A0"], ["Masks", 6, `Keep cold.\n${"y".repeat(70)}`], ["Total", null, true]],
        formulas: [
          { cell: "B4", formula: "=SUM(B2:B3)" },
          { cell: "C5", formula: "=XLOOKUP(\"Masks\",A2:A3,B2:B3)" },
          { cell: "D2", formula: "=WEBSERVICE(\"http://x.example\")" },
          { cell: "A20000", formula: "=1" },
        ],
      },
      { name: "batch", rows: [Array.from({ length: 7 }, (_, i) => `c${i}`)] },
    ];
    const { bytes, warnings } = await buildXlsx(sheets, "Stock & use", context);
    const workbook = await read(bytes);
    expect(workbook.worksheets.map((sheet) => sheet.name)).toEqual(["Batch", "batch (2)", "Assumptions"]);
    expect(workbook).toMatchObject({ creator: "Asha Rao", title: "Stock & use", subject: "Quality" });
    expect(workbook.description).toBe("AI-assisted draft — review before use");
    const workbookXml = await (await JSZip.loadAsync(bytes)).file("xl/workbook.xml")!.async("string");
    expect(workbookXml).toMatch(/<calcPr[^>]*fullCalcOnLoad="1"/);

    const batch = workbook.getWorksheet("Batch")!;
    expect(batch.getRow(1).values).toEqual([undefined, "Item", "Qty", "Note"]);
    expect(batch.getCell("A1").font.bold).toBe(true);
    expect(batch.getCell("A1").fill).toMatchObject({ fgColor: { argb: "FFE0F2FE" } });
    expect(batch.views[0]).toMatchObject({ state: "frozen", ySplit: 1 });
    expect(batch.autoFilter).toBeTruthy();
    // A data cell that looks like a formula stays text.
    expect(batch.getCell("C2").value).toBe("=cmd|'/c calc'!A0");
    expect(batch.getCell("C4").value).toBe(true);
    expect(batch.getCell("B4").value).toMatchObject({ formula: "SUM(B2:B3)" });
    // Newer functions carry their prefix in the file.
    expect(batch.getCell("C5").value).toMatchObject({ formula: "_xlfn.XLOOKUP(\"Masks\",A2:A3,B2:B3)" });
    expect(batch.getCell("D2").value).toBe("=WEBSERVICE(\"http://x.example\")");
    expect([1, 2, 3].map((n) => batch.getColumn(n).width)).toEqual([30, 10, 60]);
    expect(batch.pageSetup).toMatchObject({ paperSize: 9, orientation: "portrait", fitToWidth: 1 });
    expect(batch.pageSetup.printTitlesRow).toBe("1:1");
    expect(batch.headerFooter.oddHeader).toBe("&LAcme && Sons • Quality&RStock && use");
    expect(batch.headerFooter.oddFooter).toBe(
      "&LAsha Rao • 05-01-2026&CAI-assisted draft — review before use&RPage &P of &N",
    );
    expect(workbook.getWorksheet("batch (2)")!.pageSetup.orientation).toBe("landscape");

    expect(warnings).toEqual([
      "The formula in Batch!D2 was written as text because it uses WEBSERVICE, which can reach outside the workbook.",
      "The formula in Batch!A20000 was written as text because its cell is far outside the data.",
    ]);
    const assumptions = workbook.getWorksheet("Assumptions")!;
    const rows = assumptions.getSheetValues().filter(Boolean).map((row) => (row as unknown[]).slice(1));
    expect(rows.slice(0, 4).map((row) => row[0])).toEqual([
      "Stock & use",
      "Acme & Sons • Quality • Asha Rao • 05-01-2026",
      "AI-assisted draft — review before use",
      "Formulas are calculated by Excel when the file is opened. Check every input and result before use.",
    ]);
    expect(rows.slice(4)).toEqual([
      ["Sheet", "Cell", "Formula", "Status"],
      ["Batch", "B4", "=SUM(B2:B3)", "Calculated when opened"],
      ["Batch", "C5", "=XLOOKUP(\"Masks\",A2:A3,B2:B3)", "Calculated when opened"],
      ["Batch", "D2", "=WEBSERVICE(\"http://x.example\")", "Left as text: it uses WEBSERVICE, which can reach outside the workbook"],
      ["Batch", "A20000", "=1", "Left as text: its cell is far outside the data"],
    ]);
    expect([1, 2, 3, 4].map((n) => assumptions.getColumn(n).width)).toEqual([20, 10, 60, 44]);
  });

  it("keeps sheet names unique ignoring case within 31 characters", () => {
    const long = "L".repeat(31);
    expect(uniqueSheetNames(["Data", "DATA", "data", "\u0007", "", long, long.toLowerCase(), "Assumptions", "assumptions"]))
      .toEqual(["Data", "DATA (2)", "data (3)", "Sheet", "Sheet (2)", long, `${"l".repeat(27)} (2)`, "Assumptions", "assumptions (2)"]);
  });

  it("names another font in the header codes and shortens the left part to fit 255 characters", () => {
    const wide = makeExportContext({ answerText: "", companyName: "C".repeat(80), domainName: "D".repeat(80),
      userDisplayName: "U".repeat(80), font: "Georgia" }).context;
    const codes = headerFooter({ ...wide, stamp: { ...wide.stamp, companyName: "&".repeat(80) } }, "T".repeat(200));
    expect(codes.oddHeader.length).toBeLessThanOrEqual(255);
    expect(codes.oddHeader).toMatch(/^&L&"Georgia,Regular"&&/);
    expect(codes.oddHeader.endsWith(`&R&"Georgia,Regular"${"T".repeat(80)}`)).toBe(true);
    expect(codes.oddFooter).toContain('&C&"Georgia,Regular"AI-assisted draft');
  });
});
