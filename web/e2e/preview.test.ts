import { createHash } from "node:crypto";
import { closeSync, mkdtempSync, openSync, readSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { PDF_FAILED, PDF_PASSWORD } from "../src/preview/texts";
import { MAX_MEMORY_PREVIEW_BYTES } from "../src/preview/upload-preview";
import { FakeHost } from "./fake-host/fake-host";
import { installFakeHost } from "./fake-host/install";
import { pdfBytes, writePdfFile } from "./pdf-fixture";
import { useTestPage } from "./test-page";

// The dock's views in Chromium as the page's build ships them (pdf.js's worker and files among its own assets),
// under the host's policy, fed by uploads read by ranges from a stand-in storage and the fake host's cache.
const source = (path: string) => JSON.stringify(fileURLToPath(new URL(`../src/${path}`, import.meta.url)));
const resolve = createRequire(import.meta.url).resolve;

const ENTRY = `
import { createElement } from ${JSON.stringify(resolve("react"))};
import { createRoot } from ${JSON.stringify(resolve("react-dom/client"))};
import { buildUploadPreview } from ${source("preview/upload-preview.ts")};
import { PreviewPanel } from ${source("preview/PreviewPanel.tsx")};
const root = createRoot(document.getElementById("root"));
window.showUpload = async (upload) => {
  const readStorage = async (offset, length, signal) => {
    const answer = await fetch("/stored/" + upload.storagePath, { headers: { range: "bytes=" + offset + "-" + (offset + length - 1) }, signal });
    return new Uint8Array(await answer.arrayBuffer());
  };
  try {
    const preview = await buildUploadPreview(upload, { readStorage, signal: new AbortController().signal });
    root.render(createElement(PreviewPanel, { dock: { state: "ready", preview }, onDownload() {}, downloadStatus: null, busy: false }));
  } catch (failure) {
    root.render(createElement(PreviewPanel, { dock: { state: "failed", message: failure.message }, onDownload() {}, downloadStatus: null, busy: false }));
  }
};
`;

const testPage = useTestPage(ENTRY, {
  body: '<div id="root"></div>',
  config: { configFile: fileURLToPath(new URL("../vite.config.ts", import.meta.url)) },
});

interface Stored {
  fileName: string;
  sizeBytes: number;
  sha256: string;
  read(offset: number, length: number): Buffer;
}

const inMemory = (fileName: string, bytes: Buffer): Stored => ({
  fileName,
  sizeBytes: bytes.length,
  sha256: createHash("sha256").update(bytes).digest("hex"),
  read: (offset, length) => bytes.subarray(offset, offset + length),
});

interface Opened {
  page: Page;
  host: FakeHost;
  /** Addresses outside the page, and the page's own requests, in order. */
  outside: string[];
  requested: string[];
  cacheReadBytes(): number;
}

async function openUpload(stored: Stored, host = new FakeHost()): Promise<Opened> {
  const { server, browser } = testPage();
  let cacheRead = 0;
  const answer = host.answer.bind(host);
  host.answer = async (documentId, command, call) => {
    const result = await answer(documentId, command, call);
    if (command === "preview_cache_read" && result.ok && result.value instanceof Uint8Array) cacheRead += result.value.length;
    return result;
  };
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  await installFakeHost(page, host, { shortcutGuard: false });
  const outside: string[] = [];
  const requested: string[] = [];
  page.on("request", (request) => {
    if (request.url().startsWith(server.origin)) requested.push(new URL(request.url()).pathname);
    else outside.push(request.url());
  });
  await page.route(`${server.origin}/stored/**`, async (route) => {
    const [, start, end] = /bytes=(\d+)-(\d+)/.exec(route.request().headers()["range"] ?? "")!;
    const body = stored.read(Number(start), Number(end) - Number(start) + 1);
    await route.fulfill({ status: 206, body, headers: { "content-type": "application/octet-stream" } });
  });
  await page.addInitScript(() => {
    const violations: string[] = [];
    (window as unknown as { __violations: string[] }).__violations = violations;
    document.addEventListener("securitypolicyviolation", (event) => violations.push(`${event.effectiveDirective} ${event.blockedURI}`));
  });
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => "showUpload" in window);
  await page.evaluate(
    (upload) => (window as unknown as { showUpload(u: unknown): Promise<void> }).showUpload(upload),
    { fileName: stored.fileName, sizeBytes: stored.sizeBytes, sha256: stored.sha256, storagePath: `u1/${stored.fileName}` },
  );
  return { page, host, outside, requested, cacheReadBytes: () => cacheRead };
}

const violations = (page: Page) => page.evaluate(() => (window as unknown as { __violations: string[] }).__violations);

/** Waits for the canvas of page `number` and counts its pixels that are not white. */
async function drawnPage(page: Page, number: number): Promise<number> {
  await page.locator(".preview-pager-status", { hasText: `Page ${number} of` }).waitFor();
  return page.waitForFunction(
    (wanted) => {
      const canvas = document.querySelector<HTMLCanvasElement>(`.preview-pdf canvas[data-page="${wanted}"]`);
      if (!canvas || canvas.width === 0) return false;
      const { data } = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height);
      let drawn = 0;
      for (let index = 0; index < data.length; index += 4) if (data[index]! < 200 && data[index + 3]! > 0) drawn += 1;
      return drawn > 0 ? drawn : false;
    },
    number,
    { timeout: 60_000 },
  ).then((handle) => handle.jsonValue() as Promise<number>);
}

describe("the dock's views in Chromium", () => {
  it("draws a PDF page by page with pdf.js from the page's own files, reaching nothing else", async () => {
    const { page, outside, requested } = await openUpload(inMemory("plan.pdf", pdfBytes({ pages: 2 })));
    expect(await drawnPage(page, 1)).toBeGreaterThan(1_000);
    const widths = await page.locator(".preview-pdf").evaluate((frame) => [frame.querySelector("canvas")!.width, frame.clientWidth]);
    expect(widths[0]).toBe(Math.floor(Math.max(800, widths[1]!)));
    await page.getByRole("button", { name: "Next page" }).click();
    expect(await page.locator(".preview-pager-status").textContent()).toBe("Page 2 of 2");
    expect(await drawnPage(page, 2)).toBeGreaterThan(1_000);
    expect(requested.some((path) => /^\/assets\/pdf\.worker\.min-[\w-]+\.mjs$/.test(path))).toBe(true);
    expect(requested.some((path) => path.startsWith("/pdfjs/standard_fonts/"))).toBe(true);
    expect([outside, await violations(page)]).toEqual([[], []]);
    await page.close();
  }, 90_000);

  it("says when a PDF asks for a password", async () => {
    const { page } = await openUpload(inMemory("locked.pdf", pdfBytes({ pages: 1, encrypted: true })));
    await expect.poll(() => page.locator(".preview-notice").textContent(), { timeout: 30_000 }).toBe(PDF_PASSWORD);
    await page.close();
  }, 60_000);

  it("says the PDF cannot be shown when its ranges cannot be read back from the cache", async () => {
    const host = new FakeHost();
    host.fail("preview_cache_read", "IO");
    const { page } = await openUpload(inMemory("big.pdf", pdfBytes({ pages: 1, paddingBytes: MAX_MEMORY_PREVIEW_BYTES })), host);
    await expect.poll(() => page.locator(".preview-notice").textContent(), { timeout: 60_000 }).toBe(PDF_FAILED);
    await page.close();
  }, 90_000);

  it("shows a CSV whose first line holds more semicolons as a grid, and old Windows text as the browser reads it", async () => {
    const csv = await openUpload(inMemory("prices.csv", Buffer.from("a;b,c;d\n1;2;3\n", "latin1")));
    const cells = await csv.page.locator(".preview-grid tbody tr").evaluateAll((rows) =>
      rows.map((row) => [...row.querySelectorAll("td")].map((cell) => cell.textContent)),
    );
    expect(cells).toEqual([["a", "b,c", "d"], ["1", "2", "3"]]);
    expect(await csv.page.locator(".preview-status").textContent()).toBe("Rows 1–2 of 2");
    await csv.page.close();
    const text = await openUpload(inMemory("menu.txt", Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x20, 0x80, 0x35])));
    expect(await text.page.locator(".preview-text pre").textContent()).toBe("café €5");
    await text.page.close();
  }, 60_000);

  it("opens a 200 MB PDF through the preview cache and draws its first page without reading it whole", async () => {
    const pdfFolder = mkdtempSync(join(tmpdir(), "preview-large-"));
    const path = join(pdfFolder, "large.pdf");
    try {
      const { sizeBytes, sha256 } = writePdfFile(path, { pages: 3, paddingBytes: 200_000_000 });
      const file = openSync(path, "r");
      const stored: Stored = {
        fileName: "large.pdf",
        sizeBytes,
        sha256,
        read(offset, length) {
          const bytes = Buffer.alloc(length);
          readSync(file, bytes, 0, length, offset);
          return bytes;
        },
      };
      try {
        const { page, outside, cacheReadBytes } = await openUpload(stored);
        expect(await drawnPage(page, 1)).toBeGreaterThan(1_000);
        expect(await page.locator(".preview-pager-status").textContent()).toBe("Page 1 of 3");
        expect(cacheReadBytes()).toBeGreaterThan(0);
        expect(cacheReadBytes()).toBeLessThan(16 * 1_048_576);
        expect(outside).toEqual([]);
        await page.close();
      } finally {
        closeSync(file);
      }
    } finally {
      rmSync(pdfFolder, { recursive: true, force: true });
    }
  }, 240_000);
});
