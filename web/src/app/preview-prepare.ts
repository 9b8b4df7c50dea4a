// Makes the dock's request into a prepared preview: an answer's file through the exports, an upload through the
// preview feature reading the company server's storage.
import type { AnswerPreview, ExportProfile } from "../exports/answer-preview";
import { rememberOnce } from "../lib/remember";
import type { PreparedPreview, PreviewContent } from "../preview/preview-model";
import { NOT_YET_SHOWN } from "../preview/texts";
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

function fromAnswer(answer: AnswerPreview): PreparedPreview {
  return {
    title: answer.title,
    kindLabel: answer.kindLabel,
    content: answerContent(answer),
    downloads: answer.downloads.map(({ bytes, ...download }) => ({ ...download, source: { bytes } })),
    warnings: answer.warnings,
    promptId: answer.promptId,
    dispose: () => {},
  };
}

// The view for the file an answer was built into; pictures were cleaned by the builder and show as images.
function answerContent({ title, content: { format, bytes } }: AnswerPreview): PreviewContent {
  switch (format) {
    case "pdf":
    case "docx":
      return { view: format, bytes };
    case "png":
    case "svg":
      return { view: "image", images: [{ label: title, mimeType: format === "png" ? "image/png" : "image/svg+xml", bytes }], altText: title };
    default:
      // TODO(issue 36): workbooks, slides and e-mail drafts built from an answer.
      return { view: "notice", message: NOT_YET_SHOWN };
  }
}
