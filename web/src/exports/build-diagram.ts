// The drawing: diagram text laid out and drawn without a page, then framed with its title and the stamp.
import { rememberOnce } from "../lib/remember";
import { COLOURS, fontStack, type ExportContext } from "./export-context";

const loadMermaid = rememberOnce(async () => (await import("mermaid")).default);

const MAX_SOURCE = 20_000;
const MAX_EDGES = 500;
const MAX_EDGE_PX = 4_000;
const MIN_WIDTH = 480;
const PADDING = 24;
const TITLE_BLOCK = 36;
const STAMP_BLOCK = 48;
export const DIAGRAM_ID_PREFIX = "corvaneai-diagram-";
let renders = 0;

/** The diagram text without front matter and directives, so only our settings apply. */
export function diagramSource(text: string): string {
  return text
    .replace(/^\uFEFF?\s*---\r?\n[\s\S]*?\r?\n---[^\S\r\n]*(\r?\n|$)/, "")
    .replace(/%%\{[\s\S]*?\}%%/g, "");
}

export async function buildDiagramSvg(text: string, title: string, context: ExportContext): Promise<string> {
  const mermaid = await loadMermaid();
  mermaid.initialize({
    startOnLoad: false,
    securityLevel: "strict",
    theme: "base",
    fontFamily: fontStack(context),
    // Laid out from the bundled font metrics, the same on every PC; no link of any scheme is drawn.
    deterministic: true,
    linkSchemes: [],
    limits: { maxSourceLength: MAX_SOURCE, maxEdges: MAX_EDGES },
  });
  renders += 1;
  const { svg } = await mermaid.render(`${DIAGRAM_ID_PREFIX}${renders}`, diagramSource(text));
  return framedDiagram(svg, title, context);
}

const escapeXml = (text: string) =>
  text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

/** The drawing centred under its title with the stamp below, at most 4,000 px on its longer side. */
export function framedDiagram(svg: string, title: string, context: ExportContext): string {
  const open = /^\s*(?:<\?xml[^>]*\?>\s*)?<svg\b[^>]*>/.exec(svg);
  const viewBox = open && /\sviewBox="\s*[-\d.]+[\s,]+[-\d.]+[\s,]+([\d.]+)[\s,]+([\d.]+)\s*"/.exec(open[0]);
  if (!open || !viewBox) throw new Error("the drawing has no size");
  const [width, height] = [Number(viewBox[1]), Number(viewBox[2])];
  const inner = Math.max(MIN_WIDTH, width);
  const total = { width: inner + 2 * PADDING, height: PADDING + TITLE_BLOCK + height + STAMP_BLOCK + PADDING };
  const scale = Math.min(1, MAX_EDGE_PX / Math.max(total.width, total.height));
  const place = ` x="${PADDING + (inner - width) / 2}" y="${PADDING + TITLE_BLOCK}" width="${width}" height="${height}"`;
  const drawing = open[0].replace(/\s(width|height|x|y)="[^"]*"/g, "").replace(/^\s*(?:<\?xml[^>]*\?>\s*)?<svg/, `<svg${place}`);
  const font = escapeXml(fontStack(context));
  const centre = total.width / 2;
  const stampY = PADDING + TITLE_BLOCK + height + 24;
  const line = (text: string, y: number) =>
    `<text x="${centre}" y="${y}" text-anchor="middle" font-family="${font}" font-size="11" fill="#${COLOURS.muted}">${escapeXml(text)}</text>`;
  return [
    `<svg xmlns="http://www.w3.org/2000/svg" width="${round(total.width * scale)}" height="${round(total.height * scale)}" viewBox="0 0 ${total.width} ${total.height}">`,
    `<rect width="100%" height="100%" fill="#FFFFFF"/>`,
    `<text x="${PADDING}" y="${PADDING + 20}" font-family="${font}" font-size="20" font-weight="bold" fill="#${COLOURS.heading}">${escapeXml(title)}</text>`,
    drawing + svg.slice(open.index + open[0].length),
    line(context.fullLine, stampY),
    line(context.stamp.notice, stampY + 16),
    "</svg>",
  ].join("");
}

const round = (value: number) => Math.round(value * 100) / 100;
