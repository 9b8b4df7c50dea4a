import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { workbookParts } from "../src/preview/office/test-zips";
import { zipOf } from "../tests/zips";
import { useTestPage } from "./test-page";

// Workbooks read and shown in Chromium as the page's build ships them (ExcelJS's browser
// build, the engine's raw-deflate stream), under the host's policy.
const source = (path: string) => JSON.stringify(fileURLToPath(new URL(`../src/${path}`, import.meta.url)));
const resolve = createRequire(import.meta.url).resolve;
const ENTRY = `
import { createElement, Fragment } from ${JSON.stringify(resolve("react"))};
import { createRoot } from ${JSON.stringify(resolve("react-dom/client"))};
import { workbookContent } from ${source("preview/office/office-content.ts")};
import { bytesReader } from ${source("lib/zip-reader.ts")};
import { SheetsView } from ${source("preview/SheetsView.tsx")};
const root = createRoot(document.getElementById("root"));
const bytesOf = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
const show = (view, { content, warnings }) =>
  root.render(createElement(Fragment, null,
    ...warnings.map((warning) => createElement("p", { className: "preview-warning", key: warning }, warning)),
    content.view === "notice" ? createElement("p", { className: "preview-notice" }, content.message) : view(content)));
window.showWorkbook = async (base64) => show((content) => createElement(SheetsView, { sheets: content.sheets }), await workbookContent(bytesReader(bytesOf(base64))));
document.body.dataset.ready = "true";
`;
const testPage = useTestPage(ENTRY, {
  body: '<div id="root"></div>',
  config: { configFile: fileURLToPath(new URL("../vite.config.ts", import.meta.url)) },
});

async function open(show: "showWorkbook", file: Uint8Array): Promise<Page> {
  const { server, browser } = testPage();
  const page = await browser.newPage();
  await page.goto(server.origin);
  await page.locator("body[data-ready]").waitFor({ state: "attached" });
  await page.evaluate(([name, base64]) => (window as unknown as Record<string, (b: string) => Promise<void>>)[name!]!(base64!), [show, Buffer.from(file).toString("base64")]);
  return page;
}

function rows(count: number): string {
  let xml = "";
  for (let row = 1; row <= count; row += 1) xml += `<row r="${row}"><c r="A${row}"><v>${row}</v></c><c r="B${row}" t="inlineStr"><is><t>row ${row}</t></is></c></row>`;
  return xml;
}

describe("Office views in Chromium", () => {
  it("pages a workbook of 100,000 rows through its first thousand, with tabs for its sheets", async () => {
    const file = await zipOf(
      workbookParts([
        { name: "Data", rows: rows(100_000), dimension: "A1:B100000" },
        { name: "Notes", rows: rows(3) },
      ]),
    );
    const page = await open("showWorkbook", file);
    const status = page.locator(".preview-status");
    await expect(status.innerText()).resolves.toBe("Rows 1–100 of 1,000 (the file has 1,00,000)");
    await expect(page.locator(".preview-warning").innerText()).resolves.toBe(
      "Only the first 1,000 rows of each sheet are shown. Download the file to see everything.",
    );
    for (let page_ = 1; page_ < 10; page_ += 1) await page.getByRole("button", { name: "Next page" }).click();
    await expect(status.innerText()).resolves.toBe("Rows 901–1,000 of 1,000 (the file has 1,00,000)");
    await expect(page.locator(".preview-grid tbody tr").last().innerText()).resolves.toContain("row 1000");
    await page.getByRole("tab", { name: "Notes" }).click();
    await expect(status.innerText()).resolves.toBe("Rows 1–3 of 3");
    await page.close();
  });

  it("shows a damaged workbook as too large to show", async () => {
    const page = await open("showWorkbook", new TextEncoder().encode("PK not really"));
    await expect(page.locator(".preview-notice").innerText()).resolves.toBe("This file is too large to be shown here. Download saves the whole file.");
    await page.close();
  });
});
