// One file to build, as the build worker is given it: the content, the stamp and the format.
import { buildAnswerDocx, type AnswerJob } from "./answer-document";
import { buildChartSvg } from "./build-chart";
import { buildDiagramSvg } from "./build-diagram";
import { buildDocx } from "./build-docx";
import { buildEml } from "./build-eml";
import { buildPdf } from "./build-pdf";
import { buildPptx } from "./build-pptx";
import { buildXlsx } from "./build-xlsx";
import type { ExportDescription } from "./description";
import { sectionBlocks } from "./document-model";
import type { ExportContext } from "./export-context";

export type BuildJob =
  /** The file a checked description asks for. */
  | { kind: "description"; description: ExportDescription; title: string; context: ExportContext; now: number }
  | AnswerJob;

export interface BuiltFile {
  bytes: Uint8Array;
  title: string;
  /** What the reader of the file should know: parts left out or changed while building. */
  warnings?: string[];
}

export async function runBuildJob(job: BuildJob): Promise<BuiltFile> {
  if (job.kind === "answer") return buildAnswerDocx(job);
  const { description: d, title, context } = job;
  const built = (bytes: Uint8Array, warnings: string[] = []) => ({ bytes, title, warnings });
  if ((d.type === "docx" || d.type === "pdf") && d.docx) {
    const model = { title, blocks: sectionBlocks(d.docx.sections) };
    return built(d.type === "docx" ? await buildDocx(model, context) : await buildPdf(model, context));
  }
  if (d.type === "xlsx" && d.xlsx) {
    const { bytes, warnings } = await buildXlsx(d.xlsx.sheets, title, context);
    return built(bytes, warnings);
  }
  if (d.type === "pptx" && d.pptx) return built(await buildPptx(d.pptx.slides, title, context));
  if (d.type === "chart" && d.chart) {
    const { svg, warnings } = await buildChartSvg(d.chart, title, context);
    return built(new TextEncoder().encode(svg), warnings);
  }
  if (d.type === "diagram" && d.diagram) {
    return built(new TextEncoder().encode(await buildDiagramSvg(d.diagram.mermaid, title, context)));
  }
  if (d.type === "email" && d.email) return built(buildEml(d.email, context, new Date(job.now)));
  throw new Error(`no builder for ${d.type}`);
}
