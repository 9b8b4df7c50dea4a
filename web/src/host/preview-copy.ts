import { AppError, errorCode } from "./app-error";
import { previewCacheAppend, previewCacheBegin, previewCacheFinish, previewCacheRelease } from "./commands";
import { MAX_READ_BYTES } from "./ranged-reader";

/** Fetches one byte range of the stored upload (the company server's storage). */
export type RangeFetcher = (offset: number, length: number) => Promise<Uint8Array>;

/** Copies a stored upload into the host's preview cache piece by piece; resolves with the entry's handle. */
export async function copyToPreviewCache(sizeBytes: number, sha256: string, fetchRange: RangeFetcher): Promise<string> {
  let handle: string | undefined;
  try {
    handle = await previewCacheBegin(sizeBytes, sha256);
    for (let offset = 0; offset < sizeBytes; offset += MAX_READ_BYTES) {
      const length = Math.min(MAX_READ_BYTES, sizeBytes - offset);
      const piece = await fetchRange(offset, length);
      if (piece.length !== length) throw new AppError("BAD_RESPONSE");
      await previewCacheAppend(handle, offset, piece);
    }
  } catch (failure) {
    if (handle !== undefined) await releaseQuietly(handle);
    throw new AppError(errorCode(failure), "preview copy: download failed");
  }
  try {
    await previewCacheFinish(handle);
  } catch (failure) {
    await releaseQuietly(handle);
    throw new AppError(errorCode(failure), "preview copy: fingerprint mismatch");
  }
  return handle;
}

async function releaseQuietly(handle: string): Promise<void> {
  try {
    await previewCacheRelease(handle);
  } catch {
    // The entry goes at the next session clear or restart anyway.
  }
}
