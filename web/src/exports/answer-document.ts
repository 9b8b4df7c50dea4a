// The answer itself as a Word document: what every export falls back to.
import { answerBlocks, inlineRuns } from "./answer-markdown";
import { buildDocx } from "./build-docx";
import { runsText, type Block, type DocumentModel } from "./document-model";
import type { ExportContext } from "./export-context";
import { EMPTY_ANSWER } from "./export-texts";
import { cutTo } from "./export-text";

/** `title` is given after a failed build; otherwise the answer's first heading names the document. */
export interface AnswerJob {
  kind: "answer";
  title: string | null;
  context: ExportContext;
}

const ANSWER_TITLE_LENGTH = 100;

export async function buildAnswerDocx(job: AnswerJob): Promise<{ bytes: Uint8Array; title: string }> {
  const model = answerModel(job);
  return { bytes: await buildDocx(model, job.context), title: model.title };
}

/** The answer's markdown as a document: titled by its first heading unless a title is given. */
export function answerModel(job: AnswerJob): DocumentModel {
  const blocks = answerBlocks(job.context.answerText);
  const first = blocks[0];
  const firstHeading = first?.kind === "heading" ? cutTo(runsText(first.runs).trim(), ANSWER_TITLE_LENGTH) : null;
  const title = job.title ?? firstHeading ?? `${job.context.stamp.appName} answer`;
  if (first?.kind === "heading" && runsText(first.runs).trim() === title) blocks.shift();
  const content: Block[] = blocks.length > 0 ? blocks : [{ kind: "paragraph", runs: inlineRuns(EMPTY_ANSWER) }];
  return { title, blocks: content };
}
