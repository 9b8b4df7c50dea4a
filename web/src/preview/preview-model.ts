// What a prepared preview holds: one view's content, its downloads and warnings, and how to let it go.
import type { RangedReader } from "../host/ranged-reader";
import type { SlidesContent } from "./office/slides-model";

export interface SheetCell {
  value: string;
  formula: string | null;
}

export interface Sheet {
  name: string;
  /** Column widths in characters. */
  columns: number[];
  rows: SheetCell[][];
  frozenRows: number;
  /** Rows in the file, kept or not. */
  totalRows: number;
}

export interface PreviewImage {
  label: string;
  mimeType: string;
  bytes: Uint8Array;
}

export type PreviewContent =
  | { view: "docx"; bytes: Uint8Array }
  | { view: "pdf"; bytes: Uint8Array }
  | { view: "pdf-large"; source: RangedReader }
  | { view: "sheets"; sheets: Sheet[] }
  | SlidesContent
  | { view: "image"; images: PreviewImage[]; altText: string }
  | { view: "email"; subject: string; body: string; date: string }
  | { view: "text"; text: string }
  | { view: "notice"; message: string };

/** A file to save: its bytes, or the preview-cache entry that holds them with their fingerprint. */
export type DownloadSource = { bytes: Uint8Array } | { previewHandle: string; sha256: string };

export interface PreviewDownload {
  label: string;
  fileName: string;
  source: DownloadSource;
  filterName: string;
  exportType: string;
}

export interface PreparedPreview {
  title: string;
  kindLabel: string;
  content: PreviewContent;
  downloads: PreviewDownload[];
  warnings: string[];
  promptId: string | null;
  /** Lets go of what the preview holds (a preview-cache entry); safe to call more than once. */
  dispose(): void;
}

/** A preview that cannot be made, with the message the dock shows. */
export class PreviewError extends Error {
  override name = "PreviewError";
}
