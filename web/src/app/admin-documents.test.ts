import ExcelJS from "exceljs";
import { describe, expect, it } from "vitest";
import { adminTableDocuments } from "./admin-documents";
import { DEFAULT_BRANDING } from "./branding";

describe("the administration table documents", () => {
  const build = adminTableDocuments(() => DEFAULT_BRANDING);

  it("lays a table out as a PDF", async () => {
    const pdf = await build("pdf", "Logins", ["Time", "User"], [["2026-01-01T10:00:00Z", "asha"]]);
    expect(new TextDecoder().decode(pdf.subarray(0, 5))).toBe("%PDF-");
  });

  it("writes a workbook whose cells hold the table's text, a formula-like value as text", async () => {
    const hostile = "=HYPERLINK(\"https://attacker.example\",\"x\")";
    const bytes = await build("xlsx", "Logins", ["Time", "User"], [["2026-01-01T10:00:00Z", hostile]]);
    const workbook = new ExcelJS.Workbook();
    await workbook.xlsx.load(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer);
    const sheet = workbook.worksheets[0]!;
    expect(sheet.name).toBe("Logins");
    expect(sheet.getRow(1).values).toEqual([undefined, "Time", "User"]);
    expect(sheet.getCell("B2").value).toBe(hostile);
    expect(sheet.getCell("B2").formula).toBeUndefined();
  });
});
