import { describe, expect, it } from "vitest";
import { buildChartSvg, chartPlan } from "./build-chart";
import type { ChartSection } from "./description";
import { makeExportContext } from "./export-context";

const { context } = makeExportContext({
  answerText: "", companyName: "Acme Pharma", domainName: "Quality", userDisplayName: "Asha Rao", date: "05-01-2026",
});
const labels = Array.from({ length: 10 }, (_, index) => `L${index + 1}`);
const series = (count: number) =>
  Array.from({ length: count }, (_, index) => ({ name: index === 2 ? " " : `S${index + 1}`, values: labels.map((_, i) => i + 1) }));

/** The texts an SVG shows, in document order. */
const texts = (svg: string) => [...svg.matchAll(/<text[^>]*>([^<]*)<\/text>/g)].map((match) => match[1]);

describe("charts", () => {
  it("draws the first eight of nine series as bars, titled and stamped", async () => {
    const { svg, warnings } = await buildChartSvg({ kind: "bar", labels, series: series(9) }, "Yield by line", context);
    expect(warnings).toEqual(["Only the first 8 of 9 series are drawn."]);
    expect(svg).toMatch(/^<svg[^>]*width="960" height="540"/);
    const shown = texts(svg);
    expect(shown).toEqual(expect.arrayContaining([
      "Yield by line", "Acme Pharma • Quality • Asha Rao • 05-01-2026", "AI-assisted draft — review before use",
      "S1", "Series 3", "S8", "L1", "L10",
    ]));
    expect(shown).not.toContain("S9");
    // The first series in the first colour, the eighth in the eighth; nothing in a ninth.
    expect(svg).toContain("#0369A1");
    expect(svg).toContain("#E34948");
  });

  it("draws a line chart with point symbols", async () => {
    const { svg } = await buildChartSvg({ kind: "line", labels, series: series(1) }, "Trend", context);
    expect(svg).toMatch(/<path[^>]*stroke="#0369A1"[^>]*stroke-width="2"/);
    expect(texts(svg)).toContain("Trend");
  });

  it("shows one series in a pie, drops slices not above zero, and folds the rest into Other", async () => {
    const chart: ChartSection = {
      kind: "pie",
      labels: [...labels, "Zero", "Minus"],
      series: [{ name: "Share", values: [...labels.map((_, i) => i + 1), 0, -3] }, { name: "Ignored", values: Array(12).fill(1) }],
    };
    const plan = chartPlan(chart);
    expect(plan.warnings).toEqual([
      'A pie chart shows one series; only "Share" is drawn.',
      "2 slice(s) with a zero or negative value were left out of the pie.",
      'The last 3 slices were combined as "Other" (a pie shows at most 8).',
    ]);
    expect(plan.slices.map((slice) => `${slice.name}=${slice.value}`)).toEqual([
      "L1=1", "L2=2", "L3=3", "L4=4", "L5=5", "L6=6", "L7=7", "Other=27",
    ]);
    const { svg } = await buildChartSvg(chart, "Shares", context);
    expect(texts(svg)).toEqual(expect.arrayContaining(["L1: 1", "Other: 27"]));
  });
});
