// An answer's file: built from its document description, or the answer itself as a Word document.
import { rememberOnce } from "../lib/remember";
import { buildAnswerDocx, type AnswerJob } from "./answer-document";
import type { BuiltFile } from "./build-job";
import { checkDescription } from "./description";
import { BUILD_LABELS, FILE_EXTENSIONS, FILE_TYPES, type ExportKind, type FileExtension } from "./export-kinds";
import { makeExportContext, type ExportContext, type ExportContextInput } from "./export-context";
import { ANSWER_CUT, DESCRIPTION_INVALID, buildFailedWarning } from "./export-texts";
import { oneLine } from "./export-text";
import { exportFileName } from "./file-name";
import { cleanSvg } from "./svg-clean";
import { pngCopy } from "./svg-png";
import { createTimedRunner, type BuildRunner, type BuildWorker } from "./timed-runner";

export const MAX_ANSWER_LENGTH = 1_000_000;
/** How long one file may take to build before it is stopped. */
export const BUILD_TIME_LIMIT_MS = 120_000;

export type FallbackReason = "missing" | "invalid" | "build-failed";

export interface ExportFile {
  fileName: string;
  extension: FileExtension;
  mimeType: string;
  filterName: string;
  bytes: Uint8Array;
}

export interface ExportResult {
  /** The kind of file that was made: "docx" whenever the answer was saved as a Word document. */
  kind: ExportKind;
  title: string;
  primary: ExportFile;
  alternates: ExportFile[];
  /** What the preview shows: the file itself (a drawing or chart as its cleaned SVG). */
  preview: { format: FileExtension; bytes: Uint8Array };
  warnings: string[];
  fallback: FallbackReason | null;
}

export interface BuildExportOptions {
  runner?: BuildRunner;
  now?: Date;
}

const defaultRunner = rememberOnce(async () => createTimedRunner(moduleWorker, BUILD_TIME_LIMIT_MS));

function moduleWorker(): BuildWorker {
  const worker = new Worker(new URL("./build-worker.ts", import.meta.url), { type: "module" });
  const handle: BuildWorker = {
    postMessage: (message) => worker.postMessage(message),
    terminate: () => worker.terminate(),
    onmessage: null,
    onerror: null,
  };
  worker.onmessage = (event) => handle.onmessage?.(event);
  worker.onerror = (event) => handle.onerror?.(event);
  return handle;
}

/** Never fails: a description that is missing, invalid or cannot be built gives the answer as a Word document. */
export async function buildExport(
  description: unknown,
  input: ExportContextInput,
  options: BuildExportOptions = {},
): Promise<ExportResult> {
  const runner = options.runner ?? (await defaultRunner());
  const made = makeExportContext(input, options.now);
  const warnings = made.warnings;
  let context = made.context;
  if (context.answerText.length > MAX_ANSWER_LENGTH) {
    context = { ...context, answerText: cutAnswer(context.answerText) };
    warnings.push(ANSWER_CUT);
  }
  const finish = (kind: ExportKind, file: BuiltFile, fallback: FallbackReason | null, alternates: ExportFile[] = []) => {
    const format = FILE_EXTENSIONS[kind];
    warnings.push(...(file.warnings ?? []));
    const primary = exportFile(file.title, file.bytes, format, context);
    return { kind, title: file.title, primary, alternates, preview: { format, bytes: file.bytes }, warnings, fallback };
  };
  const fallback = async (reason: FallbackReason, title: string | null) =>
    finish("docx", await buildAnswer(runner, { kind: "answer", title, context }), reason);

  if (description === null || description === undefined) return fallback("missing", null);
  const check = checkDescription(description);
  if (!check.ok) {
    warnings.push(DESCRIPTION_INVALID);
    return fallback("invalid", null);
  }
  const { type, title: given } = check.description;
  const title = oneLine(given, 200) || context.title || `${context.stamp.appName} export`;
  try {
    const now = (options.now ?? new Date()).getTime();
    const file = await runner({ kind: "description", description: check.description, title, context, now });
    if (FILE_EXTENSIONS[type] !== "svg") return finish(type, file, null);
    const picture = await finishPicture(file);
    return finish(type, picture.file, null, picture.png ? [exportFile(file.title, picture.png, "png", context)] : []);
  } catch {
    warnings.push(buildFailedWarning(BUILD_LABELS[type]));
    return fallback("build-failed", title);
  }
}

/** A picture is saved and shown only cleaned; its PNG copy is drawn from the cleaned picture. */
async function finishPicture(file: BuiltFile): Promise<{ file: BuiltFile; png: Uint8Array | null }> {
  const svg = cleanSvg(new TextDecoder().decode(file.bytes));
  const copy = await pngCopy(svg);
  const warnings = [...(file.warnings ?? []), ...(copy.ok ? [] : [copy.warning])];
  return { file: { ...file, bytes: new TextEncoder().encode(svg), warnings }, png: copy.ok ? copy.bytes : null };
}

/**
 * The answer as a Word document in the worker; should the worker fail here too, it is made on the page: the
 * answer is bounded, so that build ends.
 */
async function buildAnswer(runner: BuildRunner, job: AnswerJob): Promise<BuiltFile> {
  try {
    return await runner(job);
  } catch {
    return buildAnswerDocx(job);
  }
}

function exportFile(title: string, bytes: Uint8Array, extension: FileExtension, context: ExportContext): ExportFile {
  return { fileName: exportFileName(title, context.stamp.dateIst, extension), extension, ...FILE_TYPES[extension], bytes };
}

/** The first million characters, without leaving half of a surrogate pair at the end. */
function cutAnswer(text: string): string {
  const cut = text.slice(0, MAX_ANSWER_LENGTH);
  return /[\ud800-\udbff]$/.test(cut) ? cut.slice(0, -1) : cut;
}
