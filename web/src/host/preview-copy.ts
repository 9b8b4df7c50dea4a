import { AppError, errorCode } from "./app-error";
import { previewCacheAppend, previewCacheBegin, previewCacheFinish, previewCacheRelease } from "./commands";
import { MAX_READ_BYTES } from "./ranged-reader";

/** Fetches one byte range of the stored upload (the company server's storage). */
export type RangeFetcher = (offset: number, length: number) => Promise<Uint8Array>;

/** The failure's message when the download stopped, and when the host found the copy unlike its fingerprint. */
export const COPY_DOWNLOAD_FAILED = "preview copy: download failed";
export const COPY_DAMAGED = "preview copy: fingerprint mismatch";

export interface CopyOptions {
  /** Bytes copied so far, after each piece. */
  onProgress?(copiedBytes: number): void;
  /** Checked before each piece; an abort ends the copy as a failed download. */
  signal?: AbortSignal;
}

/** Copies a stored upload into the host's preview cache piece by piece; resolves with the entry's handle. */
export async function copyToPreviewCache(
  sizeBytes: number,
  sha256: string,
  fetchRange: RangeFetcher,
  options: CopyOptions = {},
): Promise<string> {
  let handle: string | undefined;
  try {
    handle = await previewCacheBegin(sizeBytes, sha256);
    for (let offset = 0; offset < sizeBytes; offset += MAX_READ_BYTES) {
      options.signal?.throwIfAborted();
      const length = Math.min(MAX_READ_BYTES, sizeBytes - offset);
      const piece = await fetchRange(offset, length);
      if (piece.length !== length) throw new AppError("BAD_RESPONSE");
      await previewCacheAppend(handle, offset, piece);
      options.onProgress?.(offset + length);
    }
    options.signal?.throwIfAborted();
  } catch (failure) {
    if (handle !== undefined) await releaseQuietly(handle);
    throw new AppError(errorCode(failure), COPY_DOWNLOAD_FAILED);
  }
  try {
    await previewCacheFinish(handle);
  } catch (failure) {
    await releaseQuietly(handle);
    throw new AppError(errorCode(failure), COPY_DAMAGED);
  }
  return handle;
}

export async function releaseQuietly(handle: string): Promise<void> {
  try {
    await previewCacheRelease(handle);
  } catch {
    // The entry goes at the next session clear or restart anyway.
  }
}
