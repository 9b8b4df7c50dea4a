import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { useTestPage } from "./test-page";

// The export builders as the page bundles them: a module worker of their own, under the host's policy.
const BUILD_EXPORT = fileURLToPath(new URL("../src/exports/build-export.ts", import.meta.url));

const ENTRY = `
import { buildExport } from ${JSON.stringify(BUILD_EXPORT)};
window.exportOnce = async (description) => {
  const result = await buildExport(description, { answerText: "Answer.", companyName: "Acme", domainName: "Quality" });
  const head = new TextDecoder().decode(result.primary.bytes.subarray(0, 4));
  return { kind: result.kind, fallback: result.fallback, warnings: result.warnings, head, name: result.primary.fileName };
};
`;

const testPage = useTestPage(ENTRY);

describe("export builds in the page's worker", () => {
  it("makes Word and PDF files there without a policy violation or a request outside the page", async () => {
    const { server, browser } = testPage();
    const page = await browser.newPage();
    const outside: string[] = [];
    page.on("request", (request) => {
      if (!request.url().startsWith(server.origin)) outside.push(request.url());
    });
    await page.addInitScript(() => {
      const violations: string[] = [];
      (window as unknown as { __violations: string[] }).__violations = violations;
      document.addEventListener("securitypolicyviolation", (event) => violations.push(event.effectiveDirective));
    });
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(() => "exportOnce" in window);
    const sections = [{ heading: "Scope", paragraphs: ["Line 4 Δ"], table: { headers: ["a"], rows: [[1]] } }];
    const run = (description: unknown) =>
      page.evaluate((value) => (window as unknown as { exportOnce(d: unknown): Promise<unknown> }).exportOnce(value), description);

    expect(await run({ type: "pdf", title: "Plan", docx: { sections } })).toMatchObject({
      kind: "pdf", fallback: null, warnings: [], head: "%PDF",
    });
    expect(await run({ type: "docx", title: "Plan", docx: { sections } })).toMatchObject({
      kind: "docx", fallback: null, warnings: [], head: "PK\u0003\u0004",
    });
    expect(await page.evaluate(() => (window as unknown as { __violations: string[] }).__violations)).toEqual([]);
    expect(outside).toEqual([]);
  }, 60_000);
});
