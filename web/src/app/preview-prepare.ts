// Makes the dock's request into a prepared preview: an answer's file through the exports, an upload through the
// preview feature reading the company server's storage.
import type { AnswerPreview, ExportProfile } from "../exports/answer-preview";
import { rememberOnce } from "../lib/remember";
import type { PreparedPreview, PreviewContent } from "../preview/preview-model";
import { bytesReader } from "../lib/zip-reader";
import { slidesContent, workbookContent } from "../preview/office/office-content";
import type { ServerSlot } from "../server/server-client";
import type { AppState } from "./app-state";
import type { PreviewRequest } from "./preview-request";

const loadAnswerPreview = rememberOnce(() => import("../exports/answer-preview"));
const loadUploadPreview = rememberOnce(() => import("../preview/upload-preview"));

export interface PrepareDeps {
  server: ServerSlot;
  state(): AppState;
}

export async function preparePreview(
  request: PreviewRequest,
  deps: PrepareDeps,
  onProgress: (percent: number) => void,
  signal: AbortSignal,
): Promise<PreparedPreview> {
  if (request.kind === "answer") {
    const { buildAnswerPreview } = await loadAnswerPreview();
    return fromAnswer(await buildAnswerPreview(request, exportProfile(deps.state())));
  }
  const { buildUploadPreview } = await loadUploadPreview();
  return buildUploadPreview(request.upload, {
    readStorage: (offset, length, readSignal) => {
      const client = deps.server.current();
      if (!client) return Promise.reject(new Error("no company server"));
      return client.readUploadRange(request.upload.storagePath, offset, length, readSignal);
    },
    onProgress,
    signal,
  });
}

function exportProfile(state: AppState): ExportProfile {
  return {
    companyName: state.branding.companyName,
    appName: state.branding.appDisplayName,
    logoDataUrl: state.branding.logoDataUrl,
    userDisplayName: state.profile?.displayName ?? null,
  };
}

async function fromAnswer(answer: AnswerPreview): Promise<PreparedPreview> {
  const { content, warnings } = await answerContent(answer);
  return {
    title: answer.title,
    kindLabel: answer.kindLabel,
    content,
    downloads: answer.downloads.map(({ bytes, ...download }) => ({ ...download, source: { bytes } })),
    warnings: [...answer.warnings, ...warnings],
    promptId: answer.promptId,
    dispose: () => {},
  };
}

// The view for the file an answer was built into; pictures were cleaned by the builder and show as images,
// workbooks and presentations are read back as the dock reads uploaded ones.
async function answerContent({ title, content: { format, bytes } }: AnswerPreview): Promise<{ content: PreviewContent; warnings: string[] }> {
  switch (format) {
    case "pdf":
    case "docx":
      return { content: { view: format, bytes }, warnings: [] };
    case "png":
    case "svg":
      return {
        content: { view: "image", images: [{ label: title, mimeType: format === "png" ? "image/png" : "image/svg+xml", bytes }], altText: title },
        warnings: [],
      };
    case "xlsx":
      return workbookContent(bytesReader(bytes));
    case "pptx":
      return slidesContent(bytesReader(bytes));
    case "eml":
      return { content: await emailContent(bytes), warnings: [] };
  }
}

const loadMimeParser = rememberOnce(() => import("postal-mime"));

// An e-mail draft as its reader sees it: the subject, the plain-text body and the date, read from the message.
async function emailContent(bytes: Uint8Array): Promise<PreviewContent> {
  const { default: PostalMime } = await loadMimeParser();
  const mail = await PostalMime.parse(bytes.slice().buffer);
  return { view: "email", subject: mail.subject ?? "", body: mail.text ?? "", date: mail.date ?? "" };
}
