import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, beforeAll } from "vitest";
import { FakeHost, type FakeHostOptions } from "./fake-host/fake-host";
import { installFakeHost, type InstallOptions } from "./fake-host/install";
import { serveBuiltPage, type StaticServer } from "./static-server";

const DIST = fileURLToPath(new URL("../dist", import.meta.url));
const POLICY_FILE = fileURLToPath(new URL("../../src/config/content-security-policy.txt", import.meta.url));

/** The policy the host sends with the page, from its one source. */
export const CONTENT_SECURITY_POLICY = readFileSync(POLICY_FILE, "utf8").trim();

export interface Harness {
  browser: Browser;
  server: StaticServer;
  /** A fresh page (own browser context) behind a fake host, opened at the application. */
  open(host?: FakeHost | FakeHostOptions, options?: InstallOptions & { beforeLoad?: (page: Page) => Promise<void> }): Promise<Page>;
  close(): Promise<void>;
}

export interface HarnessOptions {
  /** Further Chromium flags, such as the certificate a test server may use. */
  browserArgs?: string[];
}

export async function startHarness(options: HarnessOptions = {}): Promise<Harness> {
  if (!existsSync(`${DIST}/index.html`)) throw new Error("web/dist is missing: run `npm run build` first");
  const server = await serveBuiltPage(DIST, CONTENT_SECURITY_POLICY);
  const runningAsRoot = process.getuid?.() === 0;
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: [...(runningAsRoot ? ["--no-sandbox"] : []), ...(options.browserArgs ?? [])],
  });
  return {
    browser,
    server,
    async open(host = new FakeHost(), options = {}) {
      const fakeHost = host instanceof FakeHost ? host : new FakeHost(host);
      const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
      const page = await context.newPage();
      await installFakeHost(page, fakeHost, options);
      await options.beforeLoad?.(page);
      await page.goto(`${server.origin}/`);
      return page;
    },
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

/**
 * One harness for the test file: started before its first test (with the options known by then), closed after
 * its last.
 */
export function useHarness(options: () => HarnessOptions = () => ({})): () => Harness {
  let harness: Harness | undefined;
  beforeAll(async () => {
    harness = await startHarness(options());
  });
  afterAll(() => harness?.close());
  return () => {
    if (!harness) throw new Error("the harness did not start");
    return harness;
  };
}

/** Resolves once the application shows the screen `name`. */
export async function screen(page: Page, name: string) {
  const locator = page.locator(`[data-screen="${name}"]`);
  await locator.waitFor();
  return locator;
}

/** Calls a host command from inside the page, the way the page's transport does. */
export function invokeInPage(page: Page, command: string, args?: object): Promise<unknown> {
  return page.evaluate(
    ([name, payload]) =>
      (window as unknown as { __CVA_IPC__: { invoke(c: string, p?: object): Promise<unknown> } }).__CVA_IPC__.invoke(
        name as string,
        payload as object | undefined,
      ),
    [command, args] as const,
  );
}
