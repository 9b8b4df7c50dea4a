// What the preview dock shows for an answer: the file built from it, its download and its warnings.
import { buildExport, type BuildExportOptions, type ExportResult } from "./build-export";
import type { ExportContextInput } from "./export-context";
import { KIND_LABELS, type FileExtension } from "./export-kinds";
import { DOWNLOAD } from "./export-texts";

export interface AnswerPreviewRequest {
  promptId: string | null;
  exportJson: unknown;
  answerText: string;
  domainName: string;
}

/** The stamp's parts that come from the branding and the signed-in profile rather than the answer. */
export type ExportProfile = Omit<ExportContextInput, "answerText" | "domainName">;

export interface ExportDownload {
  label: string;
  fileName: string;
  bytes: Uint8Array;
  filterName: string;
  exportType: FileExtension;
}

export interface AnswerPreview {
  title: string;
  kindLabel: string;
  content: ExportResult["preview"];
  downloads: ExportDownload[];
  warnings: string[];
  promptId: string | null;
}

export async function buildAnswerPreview(
  request: AnswerPreviewRequest,
  profile: ExportProfile,
  options: BuildExportOptions = {},
): Promise<AnswerPreview> {
  const result = await buildExport(
    request.exportJson,
    { ...profile, answerText: request.answerText, domainName: request.domainName },
    options,
  );
  const downloads = [result.primary, ...result.alternates].map((file) => ({
    label: file.extension === "svg" || file.extension === "png" ? `${DOWNLOAD} ${file.extension.toUpperCase()}` : DOWNLOAD,
    fileName: file.fileName,
    bytes: file.bytes,
    filterName: file.filterName,
    exportType: file.extension,
  }));
  return {
    title: result.title,
    kindLabel: KIND_LABELS[result.kind],
    content: result.preview,
    downloads,
    warnings: result.warnings,
    promptId: request.promptId,
  };
}
