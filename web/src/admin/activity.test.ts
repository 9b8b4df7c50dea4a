import { describe, expect, it } from "vitest";
import { csvCell, csvText, cutCell, exportRows, screenCount, screenRows, searchRows } from "./activity";

describe("activity records", () => {
  it.each([
    ["=SUM(A1:A9)", "'=SUM(A1:A9)"],
    ["+91 98765", "'+91 98765"],
    ["-1+2", "'-1+2"],
    ["@cmd", "'@cmd"],
    ["\tlead", "'\tlead"],
    ["plain", "plain"],
    ["a,b", '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ["=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""],
    ["line\nbreak", '"line\nbreak"'],
  ])("writes %j as the CSV cell %j", (cell, written) => {
    expect(csvCell(cell)).toBe(written);
  });

  it("reads back as the rows it was made from, formulas kept as text", () => {
    const csv = csvText(["Time", "Action"], [["2026-01-01", "=1+1"], ["2026-01-02", "a,\"b\""]]);
    expect(csv.startsWith("\uFEFFTime,Action\r\n")).toBe(true);
    expect(csv.slice(1).split("\r\n")).toEqual(["Time,Action", "2026-01-01,'=1+1", '2026-01-02,"a,""b"""', ""]);
  });

  it("keeps each format within its row and cell limits", () => {
    const rows = (n: number, cell = "x") => Array.from({ length: n }, () => [cell]);
    expect(exportRows(rows(5_000), "pdf")).toHaveLength(5_000);
    expect(exportRows(rows(5_001), "pdf")).toBeNull();
    expect(exportRows(rows(50_001), "xlsx")).toBeNull();
    expect(exportRows(rows(200_000), "csv")).toHaveLength(200_000);
    expect(exportRows(rows(200_001), "csv")).toBeNull();
    const long = "é".repeat(1_001);
    const cut = exportRows([[long]], "pdf")![0]![0]!;
    expect([...cut]).toHaveLength(1_000);
    expect(cut.endsWith(" … [shortened]")).toBe(true);
    expect(cutCell("é".repeat(1_000), 1_000)).toBe("é".repeat(1_000));
    expect(exportRows([[long]], "csv")![0]![0]).toBe(long);
  });

  it("searches every cell without case and shows a hundred rows a screen", () => {
    const rows = Array.from({ length: 250 }, (_, i) => [`row ${i}`, i % 2 ? "Asha" : "Bala"]);
    const cells = (row: string[]) => row;
    expect(searchRows(rows, "  asha ", cells)).toHaveLength(125);
    expect(searchRows(rows, "", cells)).toHaveLength(250);
    expect(searchRows(rows, `asha${"x".repeat(200)}`, cells)).toHaveLength(0);
    expect(screenCount(250)).toBe(3);
    expect(screenCount(0)).toBe(1);
    expect(screenRows(rows, 2).map((r) => r[0])).toEqual(Array.from({ length: 50 }, (_, i) => `row ${200 + i}`));
  });
});
