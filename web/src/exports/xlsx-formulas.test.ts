import { describe, expect, it } from "vitest";
import { cellPosition, checkFormula } from "./xlsx-formulas";

describe("workbook formulas", () => {
  it.each([
    ["=SUM(A1:A3)", "SUM(A1:A3)"],
    ["=XLOOKUP(A2,B:B,C:C)", "_xlfn.XLOOKUP(A2,B:B,C:C)"],
    ["=_xlfn.XLOOKUP(A2,B:B,C:C)", "_xlfn.XLOOKUP(A2,B:B,C:C)"],
    ["=IF(A1>0, textjoin(\", \", TRUE, B1:B3), \"WEBSERVICE(x)\")", "IF(A1>0, _xlfn.textjoin(\", \", TRUE, B1:B3), \"WEBSERVICE(x)\")"],
    ["='Cost [2026]'!A1 * 2", "'Cost [2026]'!A1 * 2"],
    ["=\"a\\b\"&\"|\"", "\"a\\b\"&\"|\""],
  ])("keeps %s as %s", (formula, stored) => {
    expect(checkFormula(formula)).toEqual({ ok: true, formula: stored });
  });

  it.each([
    ["=", "it is empty"],
    [`=${"1+".repeat(4_096)}1`, "it is longer than Excel allows"],
    ["=[Book2.xlsx]Sheet1!A1", "it refers to another file or program"],
    ["=cmd|'/c calc'!A0", "it refers to another file or program"],
    ["='http://evil.example/[x]s'!A1", "it refers to another file"],
    ["='C:\\data\\x'!A1", "it refers to another file"],
    ["=WEBSERVICE(\"http://x\")", "it uses WEBSERVICE, which can reach outside the workbook"],
    ["=1+hyperlink (\"x\")", "it uses HYPERLINK, which can reach outside the workbook"],
    ["=_xlfn.IMAGE(\"x\")", "it uses IMAGE, which can reach outside the workbook"],
    ["=CUBEVALUE(\"x\")", "it uses CUBEVALUE, which can reach outside the workbook"],
    ["=SQL.REQUEST(1)", "it uses SQL.REQUEST, which can reach outside the workbook"],
  ])("refuses %s", (formula, reason) => {
    expect(checkFormula(formula)).toEqual({ ok: false, reason });
  });

  it.each([
    ["A1", { row: 1, column: 1 }],
    ["OJ10000", { row: 10_000, column: 400 }],
    ["OK1", null],
    ["A10001", null],
    ["A01", null],
  ])("places cell %s", (cell, position) => {
    expect(cellPosition(cell)).toEqual(position);
  });
});
