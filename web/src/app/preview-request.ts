import type { AppStore } from "./app-state";

/** The stored upload a preview is asked for; the upload screens may carry further fields. */
export interface PreviewUpload {
  fileName: string;
  sizeBytes: number;
  sha256: string;
  storagePath: string;
  readonly [field: string]: unknown;
}

/** What the dock is asked to show: a file built from an answer, or an uploaded file. */
export type PreviewRequest =
  | { kind: "answer"; key: string; promptId: string | null; exportJson: unknown; answerText: string; domainName: string }
  | { kind: "upload"; key: string; upload: PreviewUpload };

/** Opens the dock on a request; a new request replaces the one shown. */
export function openPreview(store: AppStore, request: PreviewRequest): void {
  store.set({ preview: request });
}

export function closePreview(store: AppStore): void {
  store.set({ preview: null });
}
