import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { useTestPage } from "./test-page";

// The export builders as the page bundles them: a module worker of their own, under the host's policy.
const BUILD_EXPORT = fileURLToPath(new URL("../src/exports/build-export.ts", import.meta.url));

const ENTRY = `
import { buildExport } from ${JSON.stringify(BUILD_EXPORT)};
window.exportOnce = async (description) => {
  const result = await buildExport(description, { answerText: "Answer.", companyName: "Acme", domainName: "Quality" });
  const head = (bytes) => new TextDecoder().decode(bytes.subarray(0, 4));
  return {
    kind: result.kind, fallback: result.fallback, warnings: result.warnings, head: head(result.primary.bytes),
    name: result.primary.fileName,
    alternates: result.alternates.map((file) => ({ name: file.fileName, head: Array.from(file.bytes.subarray(0, 4)) })),
  };
};
`;

// As the page's own build: libraries' development checks are left out of the worker too.
const testPage = useTestPage(ENTRY, { config: { define: { "process.env.NODE_ENV": JSON.stringify("production") } } });

describe("export builds in the page's worker", () => {
  it("makes every kind of file there without a policy violation or a request outside the page", async () => {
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
    const zip = "PK\u0003\u0004";
    expect(await run({ type: "xlsx", title: "Stock", xlsx: { sheets: [{ name: "S", rows: [[1, 2]], formulas: [{ cell: "C1", formula: "=A1+B1" }] }] } }))
      .toMatchObject({ kind: "xlsx", fallback: null, warnings: [], head: zip });
    expect(await run({ type: "pptx", title: "Deck", pptx: { slides: [{ title: "One", bullets: ["a"], notes: "n" }] } }))
      .toMatchObject({ kind: "pptx", fallback: null, warnings: [], head: zip });
    expect(await run({ type: "email", title: "Mail", email: { subject: "Hi", body: "Body" } }))
      .toMatchObject({ kind: "email", fallback: null, warnings: [], head: "Date" });
    // Pictures come with a PNG copy drawn on the page from the cleaned SVG.
    const png = { name: expect.stringMatching(/\.png$/), head: [0x89, 0x50, 0x4e, 0x47] };
    expect(await run({ type: "chart", title: "Yield", chart: { kind: "pie", labels: ["a", "b"], series: [{ name: "s", values: [1, 2] }] } }))
      .toMatchObject({ kind: "chart", fallback: null, warnings: [], head: "<svg", alternates: [png] });
    expect(await run({ type: "diagram", title: "Flow", diagram: { mermaid: "flowchart LR\n  A[Receive] --> B[Store]" } }))
      .toMatchObject({ kind: "diagram", fallback: null, warnings: [], head: "<svg", alternates: [png] });
    expect(await page.evaluate(() => (window as unknown as { __violations: string[] }).__violations)).toEqual([]);
    expect(outside).toEqual([]);
  }, 60_000);
});
