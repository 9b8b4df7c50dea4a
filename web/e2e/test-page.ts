import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type Browser } from "playwright-core";
import { build, type InlineConfig } from "vite";
import { afterAll, beforeAll } from "vitest";
import { CONTENT_SECURITY_POLICY } from "./harness";
import { serveBuiltPage, type StaticServer } from "./static-server";

export interface TestPage {
  server: StaticServer;
  browser: Browser;
}

/**
 * A page of its own around `entry` (a module's source), built by Vite into a temporary folder and served under
 * the host's policy for the test file, with Chromium; `body` is the page's markup before the script.
 */
export function useTestPage(entry: string, options: { body?: string; config?: InlineConfig } = {}): () => TestPage {
  let folder = "";
  let page: TestPage | undefined;
  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), "test-page-"));
    writeFileSync(join(folder, "index.html"), `<!doctype html>${options.body ?? ""}<script type="module" src="./entry.js"></script>`);
    writeFileSync(join(folder, "entry.js"), entry);
    await build({
      configFile: false,
      ...options.config,
      root: folder,
      logLevel: "error",
      build: { outDir: join(folder, "dist"), target: "es2022", assetsInlineLimit: 0, chunkSizeWarningLimit: 10_000 },
    });
    const server = await serveBuiltPage(join(folder, "dist"), CONTENT_SECURITY_POLICY);
    const browser = await chromium.launch({
      executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
      headless: true,
      args: process.getuid?.() === 0 ? ["--no-sandbox"] : [],
    });
    page = { server, browser };
  }, 120_000);
  afterAll(async () => {
    await page?.browser.close();
    await page?.server.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });
  return () => {
    if (!page) throw new Error("the test page was not built");
    return page;
  };
}
