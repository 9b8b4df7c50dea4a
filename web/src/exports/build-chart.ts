// The chart as an SVG picture: bar, line or pie, titled and stamped, drawn without a page to draw on.
import { rememberOnce } from "../lib/remember";
import type { ChartSection } from "./description";
import { COLOURS, fontStack, type ExportContext } from "./export-context";

const loadCharts = rememberOnce(async () => {
  const [core, charts, components, renderers] = await Promise.all([
    import("echarts/core"),
    import("echarts/charts"),
    import("echarts/components"),
    import("echarts/renderers"),
  ]);
  core.use([
    charts.BarChart, charts.LineChart, charts.PieChart, components.TitleComponent, components.LegendComponent,
    components.GridComponent, components.GraphicComponent, renderers.SVGRenderer,
  ]);
  return core;
});

export const CHART_WIDTH = 960;
export const CHART_HEIGHT = 540;
const PALETTE = ["#0369A1", "#EB6834", "#1BAF7A", "#EDA100", "#E87BA4", "#008300", "#4A3AA7", "#E34948"];
const MAX_SERIES = 8;
const MAX_SLICES = 8;
const MAX_SYMBOL_LABELS = 60;
const OTHER = "Other";

interface Slice {
  name: string;
  value: number;
}

/** What is drawn, and what the reader is told about what was left out. */
export function chartPlan(chart: ChartSection) {
  const warnings: string[] = [];
  const named = chart.series.map((series, index) => ({ ...series, name: series.name.trim() || `Series ${index + 1}` }));
  if (chart.kind === "pie") {
    const [first] = named;
    if (named.length > 1) warnings.push(`A pie chart shows one series; only "${first.name}" is drawn.`);
    let slices: Slice[] = chart.labels.map((name, index) => ({ name, value: first.values[index] }));
    const positive = slices.filter((slice) => slice.value > 0);
    if (positive.length < slices.length) {
      warnings.push(`${slices.length - positive.length} slice(s) with a zero or negative value were left out of the pie.`);
    }
    slices = positive;
    if (slices.length > MAX_SLICES) {
      const rest = slices.slice(MAX_SLICES - 1);
      warnings.push(`The last ${rest.length} slices were combined as "${OTHER}" (a pie shows at most ${MAX_SLICES}).`);
      slices = [...slices.slice(0, MAX_SLICES - 1), { name: OTHER, value: rest.reduce((sum, s) => sum + s.value, 0) }];
    }
    return { series: [{ name: first.name, values: [] as number[] }], slices, warnings };
  }
  if (named.length > MAX_SERIES) warnings.push(`Only the first ${MAX_SERIES} of ${named.length} series are drawn.`);
  return { series: named.slice(0, MAX_SERIES), slices: [] as Slice[], warnings };
}

export async function buildChartSvg(
  chart: ChartSection,
  title: string,
  context: ExportContext,
): Promise<{ svg: string; warnings: string[] }> {
  const echarts = await loadCharts();
  const plan = chartPlan(chart);
  const font = fontStack(context);
  const stampText = (text: string, bottom: number) => ({
    type: "text", left: "center", bottom, style: { text, fontSize: 11, fill: `#${COLOURS.muted}`, fontFamily: font },
  });
  const series =
    chart.kind === "pie"
      ? [{ type: "pie", name: plan.series[0].name, radius: "58%", center: ["50%", "52%"], data: plan.slices, label: { formatter: "{b}: {c}" } }]
      : plan.series.map((one) =>
          chart.kind === "bar"
            ? { type: "bar", name: one.name, data: one.values, barMaxWidth: 48, itemStyle: { borderRadius: [4, 4, 0, 0] } }
            : {
                type: "line", name: one.name, data: one.values, lineStyle: { width: 2 }, symbol: "circle", symbolSize: 8,
                showSymbol: chart.labels.length <= MAX_SYMBOL_LABELS,
              },
        );
  const instance = echarts.init(null, null, { renderer: "svg", ssr: true, width: CHART_WIDTH, height: CHART_HEIGHT });
  try {
    instance.setOption({
      animation: false,
      backgroundColor: "#FFFFFF",
      color: PALETTE,
      textStyle: { fontFamily: font, color: `#${COLOURS.text}` },
      title: { text: title, left: 24, top: 18, textStyle: { fontSize: 20, fontWeight: "bold", color: `#${COLOURS.heading}` } },
      legend: { top: 56, data: chart.kind === "pie" ? plan.slices.map((slice) => slice.name) : plan.series.map((s) => s.name) },
      ...(chart.kind === "pie"
        ? {}
        : { grid: { left: 64, right: 32, top: 100, bottom: 72 }, xAxis: { type: "category", data: chart.labels }, yAxis: { type: "value" } }),
      series,
      graphic: [stampText(context.fullLine, 26), stampText(context.stamp.notice, 10)],
    });
    return { svg: instance.renderToSVGString(), warnings: plan.warnings };
  } finally {
    instance.dispose();
  }
}
