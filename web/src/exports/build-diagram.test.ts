import { describe, expect, it } from "vitest";
import { buildDiagramSvg, diagramSource, framedDiagram } from "./build-diagram";
import { makeExportContext } from "./export-context";
import { cleanSvg } from "./svg-clean";

const { context } = makeExportContext({
  answerText: "", companyName: "Acme Pharma", domainName: "Quality", userDisplayName: "Asha Rao", date: "05-01-2026",
});
const HOSTILE = `---
config:
  securityLevel: loose
---
%%{init: {"securityLevel": "loose", "flowchart": {"htmlLabels": true}}}%%
flowchart LR
  A["<script>alert(1)</script> Receive"] --> B{"Check <img src=x onerror=alert(1)>"}
  B -->|ok| C["Store"]
  click A href "javascript:alert(1)"
  click C href "https://evil.example/track"
  click B call alert()
`;
const sizeOf = (svg: string) => {
  const match = /^<svg[^>]*width="([\d.]+)" height="([\d.]+)"/.exec(svg)!;
  return { width: Number(match[1]), height: Number(match[2]) };
};

describe("drawings", () => {
  it("draws hostile diagram text as a clean, framed picture without scripts or links", async () => {
    const svg = cleanSvg(await buildDiagramSvg(HOSTILE, "Goods receipt", context));
    expect(svg).not.toMatch(/<script|<a\b|<img|<foreignObject|javascript:|evil\.example|\son\w+=/i);
    expect(svg).toContain("Receive");
    expect(svg).toContain("Store");
    expect(svg).toContain("Goods receipt");
    expect(svg).toContain("Acme Pharma • Quality • Asha Rao • 05-01-2026");
    expect(svg).toContain("AI-assisted draft — review before use");
    expect(svg).toMatch(/id="corvaneai-diagram-\d+"/);
    expect(sizeOf(svg).width).toBeGreaterThanOrEqual(480 + 48);
  });

  it("refuses a diagram over its edge limit", async () => {
    const many = `flowchart TD\n${Array.from({ length: 501 }, (_, i) => `n${i} --> n${i + 1}`).join("\n")}`;
    await expect(buildDiagramSvg(many, "Too big", context)).rejects.toThrow();
  });

  it("keeps a huge drawing within 4,000 px on its longer side", async () => {
    const long = `flowchart TD\n${Array.from({ length: 400 }, (_, i) => `n${i}["Step ${i}"] --> n${i + 1}`).join("\n")}`;
    const size = sizeOf(await buildDiagramSvg(long, "Long", context));
    expect(Math.max(size.width, size.height)).toBeLessThanOrEqual(4_000);
    expect(Math.max(size.width, size.height)).toBeGreaterThan(3_900);
  });

  it("drops front matter and directives, and frames a small drawing at least 480 px wide", () => {
    expect(diagramSource("---\ntitle: x\n---\n%%{init: {}}%%\nflowchart LR\nA-->B")).toBe("\nflowchart LR\nA-->B");
    const framed = framedDiagram('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50" width="100%"><g/></svg>', "T & <U>", context);
    expect(sizeOf(framed)).toEqual({ width: 528, height: 50 + 24 + 36 + 48 + 24 });
    expect(framed).toContain('<svg x="214" y="60" width="100" height="50" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50"><g/></svg>');
    expect(framed).toContain(">T &amp; &lt;U&gt;</text>");
    const georgia = makeExportContext({ answerText: "", font: "Georgia" }).context;
    expect(framedDiagram('<svg viewBox="0 0 1 1"></svg>', "T", georgia)).toContain(
      'font-family="Georgia, Calibri, Carlito, Arial, sans-serif"',
    );
  });
});
