// An uploaded file made ready for the dock: read from the company server into memory, or copied into the host's
// preview cache when it is large, and turned into one view.
import { AppError } from "../host/app-error";
import { COPY_DAMAGED, copyToPreviewCache, releaseQuietly } from "../host/preview-copy";
import { createPreviewCacheReader, MAX_READ_BYTES, readRange, type RangedReader } from "../host/ranged-reader";
import { sha256Hex } from "../lib/sha256";
import { readCsv } from "./csv-reader";
import { largeSlidesContent, largeWordContent, slidesContent, workbookContent } from "./office/office-content";
import { bytesReader } from "../lib/zip-reader";
import { PreviewError, type DownloadSource, type PreparedPreview, type PreviewContent } from "./preview-model";
import { decodeText, wholeCharacterPrefix } from "../lib/text-decode";
import { DAMAGED, DOWNLOAD, LARGE_PART_SHOWN, NO_PREVIEW_TYPE, TOO_LARGE, UNAVAILABLE } from "./texts";
import { UPLOAD_TYPES, uploadTypeOf, type UploadType } from "./upload-type";

export const MAX_MEMORY_PREVIEW_BYTES = 52_428_800;
export const LARGE_TEXT_BYTES = 1_048_576;
export const LARGE_CSV_BYTES = 4_194_304;

export interface UploadRecord {
  fileName: string;
  sizeBytes: number;
  sha256: string;
  storagePath: string;
}

/** One byte range of the stored upload, from the company server. */
export type StorageRead = (offset: number, length: number, signal: AbortSignal) => Promise<Uint8Array>;

export interface UploadPreviewOptions {
  readStorage: StorageRead;
  /** Whole percent of the copy into the preview cache. */
  onProgress?(percent: number): void;
  signal: AbortSignal;
}

export async function buildUploadPreview(upload: UploadRecord, options: UploadPreviewOptions): Promise<PreparedPreview> {
  const type = uploadTypeOf(upload.fileName);
  if (type === null) throw new PreviewError(NO_PREVIEW_TYPE);
  return upload.sizeBytes <= MAX_MEMORY_PREVIEW_BYTES
    ? fromMemory(upload, type, options)
    : fromCache(upload, type, options);
}

async function fromMemory(upload: UploadRecord, type: UploadType, { readStorage, signal }: UploadPreviewOptions) {
  const bytes = new Uint8Array(upload.sizeBytes);
  try {
    for (let offset = 0; offset < upload.sizeBytes; offset += MAX_READ_BYTES) {
      signal.throwIfAborted();
      const piece = await readStorage(offset, Math.min(MAX_READ_BYTES, upload.sizeBytes - offset), signal);
      if (offset + piece.length > bytes.length) throw new AppError("BAD_RESPONSE");
      bytes.set(piece, offset);
    }
  } catch {
    throw new PreviewError(UNAVAILABLE);
  }
  if ((await sha256Hex(bytes)) !== upload.sha256.toLowerCase()) throw new PreviewError(DAMAGED);
  return prepared(upload, type, { bytes }, await memoryView(type, bytes, upload.fileName), () => {});
}

async function memoryView(type: UploadType, bytes: Uint8Array, fileName: string): Promise<{ content: PreviewContent; warnings: string[] }> {
  switch (type) {
    case "pdf":
    case "docx":
      return { content: { view: type, bytes }, warnings: [] };
    case "txt":
      return { content: { view: "text", text: decodeText(bytes) }, warnings: [] };
    case "csv":
      return csvView(bytes, fileName, []);
    case "png":
    case "jpg":
      return { content: imageView(type, bytes, fileName), warnings: [] };
    case "xlsx":
      return workbookContent(bytesReader(bytes));
    case "pptx":
      return slidesContent(bytesReader(bytes));
  }
}

async function fromCache(upload: UploadRecord, type: UploadType, options: UploadPreviewOptions) {
  let handle: string;
  try {
    handle = await copyToPreviewCache(
      upload.sizeBytes,
      upload.sha256.toLowerCase(),
      (offset, length) => options.readStorage(offset, length, options.signal),
      {
        signal: options.signal,
        onProgress: (copied) => options.onProgress?.(Math.floor((copied * 100) / upload.sizeBytes)),
      },
    );
  } catch (failure) {
    throw new PreviewError(failure instanceof Error && failure.message === COPY_DAMAGED ? DAMAGED : UNAVAILABLE);
  }
  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    void releaseQuietly(handle);
  };
  try {
    options.signal.throwIfAborted();
    const reader = createPreviewCacheReader(handle, upload.sizeBytes);
    const view = await cacheView(type, reader, upload.fileName);
    return prepared(upload, type, { previewHandle: handle, sha256: upload.sha256.toLowerCase() }, view, release);
  } catch {
    release();
    throw new PreviewError(UNAVAILABLE);
  }
}

async function cacheView(type: UploadType, reader: RangedReader, fileName: string) {
  switch (type) {
    case "pdf":
      return { content: { view: "pdf-large", source: reader } as PreviewContent, warnings: [] };
    case "txt": {
      const head = wholeCharacterPrefix(await readRange(reader, 0, LARGE_TEXT_BYTES));
      return { content: { view: "text", text: decodeText(head) } as PreviewContent, warnings: [LARGE_PART_SHOWN] };
    }
    case "csv": {
      const head = await readRange(reader, 0, LARGE_CSV_BYTES);
      return csvView(head.subarray(0, lastLineEnd(head)), fileName, [LARGE_PART_SHOWN]);
    }
    case "xlsx":
      return workbookContent(reader);
    case "docx":
      return largeWordContent(reader);
    case "pptx":
      return largeSlidesContent(reader);
    default:
      return { content: { view: "notice", message: TOO_LARGE } as PreviewContent, warnings: [] };
  }
}

/** Just after the last CR or LF, so the shown part ends with a whole row. */
function lastLineEnd(bytes: Uint8Array): number {
  for (let index = bytes.length - 1; index >= 0; index -= 1) {
    if (bytes[index] === 0x0a || bytes[index] === 0x0d) return index + 1;
  }
  return bytes.length;
}

function csvView(bytes: Uint8Array, fileName: string, warnings: string[]) {
  const { sheet, warnings: csvWarnings } = readCsv(decodeText(bytes), sheetName(fileName));
  return { content: { view: "sheets", sheets: [sheet] } as PreviewContent, warnings: [...warnings, ...csvWarnings] };
}

function sheetName(fileName: string): string {
  const base = fileName.split(/[\\/]/).pop() ?? fileName;
  const dot = base.lastIndexOf(".");
  return dot > 0 ? base.slice(0, dot) : base;
}

function imageView(type: "png" | "jpg", bytes: Uint8Array, fileName: string): PreviewContent {
  return { view: "image", images: [{ label: "Image", mimeType: UPLOAD_TYPES[type].mimeType, bytes }], altText: fileName };
}

function prepared(
  upload: UploadRecord,
  type: UploadType,
  source: DownloadSource,
  view: { content: PreviewContent; warnings: string[] },
  dispose: () => void,
): PreparedPreview {
  const info = UPLOAD_TYPES[type];
  return {
    title: upload.fileName,
    kindLabel: info.kindLabel,
    content: view.content,
    downloads: [{ label: DOWNLOAD, fileName: upload.fileName, source, filterName: info.filterName, exportType: type }],
    warnings: view.warnings,
    promptId: null,
    dispose,
  };
}
