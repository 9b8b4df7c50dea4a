// One file to build, as the build worker is given it: the content, the stamp and the format.
import { answerBlocks, inlineRuns } from "./answer-markdown";
import { buildDocx } from "./build-docx";
import { buildPdf } from "./build-pdf";
import type { DocxSection } from "./description";
import { runsText, sectionBlocks, type Block, type DocumentModel } from "./document-model";
import type { ExportContext } from "./export-context";
import { EMPTY_ANSWER } from "./export-texts";
import { cutTo } from "./export-text";

export type DocumentFormat = "docx" | "pdf";

export type BuildJob =
  /** A Word or PDF document from a description's sections. */
  | { kind: "sections"; format: DocumentFormat; title: string; sections: DocxSection[]; context: ExportContext }
  /** The answer itself as a Word document; `title` is given after a failed build, else taken from the answer. */
  | { kind: "answer"; title: string | null; context: ExportContext };

export interface BuiltFile {
  bytes: Uint8Array;
  title: string;
}

const ANSWER_TITLE_LENGTH = 100;

export async function runBuildJob(job: BuildJob): Promise<BuiltFile> {
  const model = job.kind === "sections" ? { title: job.title, blocks: sectionBlocks(job.sections) } : answerModel(job);
  const format = job.kind === "sections" ? job.format : "docx";
  const bytes = format === "docx" ? await buildDocx(model, job.context) : await buildPdf(model, job.context);
  return { bytes, title: model.title };
}

/** The answer's markdown as a document: titled by its first heading unless a title is given. */
export function answerModel(job: Extract<BuildJob, { kind: "answer" }>): DocumentModel {
  const blocks = answerBlocks(job.context.answerText);
  const first = blocks[0];
  const firstHeading = first?.kind === "heading" ? cutTo(runsText(first.runs).trim(), ANSWER_TITLE_LENGTH) : null;
  const title = job.title ?? firstHeading ?? `${job.context.stamp.appName} answer`;
  if (first?.kind === "heading" && runsText(first.runs).trim() === title) blocks.shift();
  const content: Block[] = blocks.length > 0 ? blocks : [{ kind: "paragraph", runs: inlineRuns(EMPTY_ANSWER) }];
  return { title, blocks: content };
}
