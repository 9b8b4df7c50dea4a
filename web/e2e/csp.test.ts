import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { CONTENT_SECURITY_POLICY, screen, useHarness } from "./harness";

const harness = useHarness();

async function collectViolations(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const violations: string[] = [];
    (window as unknown as { __violations: string[] }).__violations = violations;
    document.addEventListener("securitypolicyviolation", (event) =>
      violations.push(`${event.effectiveDirective} ${event.blockedURI}`),
    );
  });
}

const violations = (page: Page) =>
  page.evaluate(() => [...(window as unknown as { __violations: string[] }).__violations]);

describe("the page under the host's content-security policy", () => {
  it("starts without a single violation, and the policy is in force", async () => {
    const page = await harness().open(undefined, { beforeLoad: collectViolations });
    const response = await page.reload();
    expect(response?.headers()["content-security-policy"]).toBe(CONTENT_SECURITY_POLICY);
    await screen(page, "first_start");
    expect(await violations(page)).toEqual([]);

    await page.evaluate(() => {
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true";
      document.head.append(script);
    });
    await page.waitForFunction(() => (window as unknown as { __violations: string[] }).__violations.length > 0);
    expect(await violations(page)).toEqual(["script-src-elem inline"]);
    expect(await page.evaluate(() => (window as unknown as { __inlineRan?: boolean }).__inlineRan)).toBeUndefined();
  });

  it("follows the document's rules", async () => {
    const page = await harness().open();
    await screen(page, "first_start");
    const facts = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      icons: [...document.querySelectorAll('link[rel="icon"]')].map((link) => link.getAttribute("href")),
      colorScheme: document.querySelector('meta[name="color-scheme"]')?.getAttribute("content"),
      containers: ["root", "overlay-root"].map((id) => document.getElementById(id)?.tagName),
      inlineScripts: document.querySelectorAll("script:not([src])").length,
      styleElements: document.querySelectorAll("style").length,
      styleSheets: document.querySelectorAll('link[rel="stylesheet"]').length,
      moduleScripts: document.querySelectorAll('script[type="module"][src]').length,
    }));
    expect(facts).toEqual({
      lang: "en-IN",
      title: "Corvane AI",
      icons: ["data:,"],
      colorScheme: "light dark",
      containers: ["DIV", "DIV"],
      inlineScripts: 0,
      styleElements: 0,
      styleSheets: 1,
      moduleScripts: 1,
    });
  });
});
