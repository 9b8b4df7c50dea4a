// One file to build, as the build worker is given it: the content, the stamp and the format.
import { buildAnswerDocx, type AnswerJob } from "./answer-document";
import { buildDocx } from "./build-docx";
import { buildPdf } from "./build-pdf";
import type { DocxSection } from "./description";
import { sectionBlocks } from "./document-model";
import type { ExportContext } from "./export-context";

export type DocumentFormat = "docx" | "pdf";

export type BuildJob =
  /** A Word or PDF document from a description's sections. */
  | { kind: "sections"; format: DocumentFormat; title: string; sections: DocxSection[]; context: ExportContext }
  | AnswerJob;

export interface BuiltFile {
  bytes: Uint8Array;
  title: string;
}

export async function runBuildJob(job: BuildJob): Promise<BuiltFile> {
  if (job.kind === "answer") return buildAnswerDocx(job);
  const model = { title: job.title, blocks: sectionBlocks(job.sections) };
  const bytes = job.format === "docx" ? await buildDocx(model, job.context) : await buildPdf(model, job.context);
  return { bytes, title: model.title };
}
