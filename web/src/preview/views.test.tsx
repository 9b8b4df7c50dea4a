import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { readCsv } from "./csv-reader";
import { PreviewContentView } from "./PreviewContentView";
import type { PreviewContent, SheetCell } from "./preview-model";
import { EMAIL_NOTE, FORMULA_TITLE, NO_SHEETS, NO_TEXT, ROWS_CUT } from "./texts";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
const show = (content: PreviewContent) => act(() => root.render(<PreviewContentView content={content} />));
const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;
const click = (name: string) =>
  act(() => [...document.querySelectorAll("button")].find((button) => button.textContent === name)!.click());

describe("the dock's views", () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div>';
    root = createRoot(document.getElementById("root")!);
  });
  afterEach(() => act(() => root.unmount()));

  it("pages a sheet of 5,000 rows cut to 1,000 by 100 rows, naming the file's total", async () => {
    const csv = ["x,y", ...Array.from({ length: 4_999 }, (_, row) => `${row},=A${row}`)].join("\n");
    const { sheet, warnings } = readCsv(csv, "data");
    expect(warnings).toEqual([ROWS_CUT]);
    await show({ view: "sheets", sheets: [sheet] });
    expect(text(".preview-status")).toBe("Rows 1–100 of 1,000 (the file has 5,000)");
    expect(text(".preview-pager-status")).toBe("Page 1 of 10");
    expect(document.querySelectorAll(".preview-grid tbody tr")).toHaveLength(100);
    expect([...document.querySelectorAll(".preview-grid thead th")].map((cell) => cell.textContent)).toEqual(["", "A", "B"]);
    for (let page = 1; page < 10; page += 1) await click("Next page");
    expect([text(".preview-status"), text(".preview-pager-status"), text(".preview-grid tbody tr th")]).toEqual([
      "Rows 901–1,000 of 1,000 (the file has 5,000)",
      "Page 10 of 10",
      "901",
    ]);
    expect(document.querySelector('[role="tablist"]')).toBeNull();
  });

  it("offers a tab per sheet, shows formulas with their title, and says when there is nothing", async () => {
    const sheet = (name: string, rows: SheetCell[][]) => ({
      name,
      columns: [10],
      rows,
      frozenRows: 0,
      totalRows: rows.length,
    });
    await show({ view: "sheets", sheets: [sheet("Totals", [[{ value: "12", formula: "=A1*2" }]]), sheet("Empty", [])] });
    expect([...document.querySelectorAll('[role="tab"]')].map((tab) => tab.textContent)).toEqual(["Totals", "Empty"]);
    const cell = document.querySelector(".preview-grid td")!;
    expect([cell.textContent, cell.getAttribute("title")]).toEqual(["=A1*2", FORMULA_TITLE]);
    await act(() => document.querySelectorAll<HTMLButtonElement>('[role="tab"]')[1]!.click());
    expect(text('[role="tabpanel"]')).toBe("This sheet is empty.");
    await show({ view: "sheets", sheets: [] });
    expect(text(".preview-notice")).toBe(NO_SHEETS);
  });

  it("shows text in pages of whole lines, and says when a file holds none", async () => {
    const line = "x".repeat(99) + "\n";
    await show({ view: "text", text: line.repeat(250) });
    expect([text(".preview-pager-status"), text("pre")?.length]).toEqual(["Page 1 of 2", 20_000]);
    await click("Next page");
    expect(text("pre")?.length).toBe(5_000);
    await show({ view: "text", text: "" });
    expect(text(".preview-notice")).toBe(NO_TEXT);
  });

  it("shows an e-mail draft with its subject, date, body and the note on sending", async () => {
    await show({ view: "email", subject: "Audit dates", body: "Dear team,\nplease confirm.", date: "31-12-2026" });
    expect([...document.querySelectorAll("dt, dd")].map((item) => item.textContent)).toEqual(["Subject", "Audit dates", "Date", "31-12-2026"]);
    expect([text("pre"), text(".preview-note")]).toEqual(["Dear team,\nplease confirm.", EMAIL_NOTE]);
  });
});
