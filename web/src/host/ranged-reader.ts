import { AppError } from "./app-error";
import { previewCacheRead, uploadRead } from "./commands";

/** The most the host hands over in one read. */
export const MAX_READ_BYTES = 8_388_608;

export interface RangedReader {
  readonly sizeBytes: number;
  /** One host read of 1 to 8 MiB inside the file. */
  read(offset: number, length: number): Promise<Uint8Array>;
}

function checkRange(offset: number, length: number, sizeBytes: number, maxLength: number): void {
  const valid =
    Number.isSafeInteger(offset) &&
    Number.isSafeInteger(length) &&
    offset >= 0 &&
    length >= 1 &&
    length <= maxLength &&
    offset + length <= sizeBytes;
  if (!valid) throw new AppError("NOT_ALLOWED", "read outside the file");
}

function hostReader(sizeBytes: number, readHost: (offset: number, length: number) => Promise<Uint8Array>): RangedReader {
  return {
    sizeBytes,
    async read(offset, length) {
      checkRange(offset, length, sizeBytes, MAX_READ_BYTES);
      const bytes = await readHost(offset, length);
      if (bytes.length !== length) throw new AppError("IO", "short read");
      return bytes;
    },
  };
}

/** Reads a picked file by ranges through its upload handle. */
export function createUploadReader(handle: string, sizeBytes: number): RangedReader {
  return hostReader(sizeBytes, (offset, length) => uploadRead(handle, offset, length));
}

/** Reads a finished preview-cache entry by ranges. */
export function createPreviewCacheReader(handle: string, sizeBytes: number): RangedReader {
  return hostReader(sizeBytes, (offset, length) => previewCacheRead(handle, offset, length));
}

/** Any range of the file, fetched in reads of at most 8 MiB written in order into one array. */
export async function readRange(reader: RangedReader, offset: number, length: number): Promise<Uint8Array> {
  checkRange(offset, length, reader.sizeBytes, Number.MAX_SAFE_INTEGER);
  const bytes = new Uint8Array(length);
  for (let done = 0; done < length; done += MAX_READ_BYTES) {
    bytes.set(await reader.read(offset + done, Math.min(MAX_READ_BYTES, length - done)), done);
  }
  return bytes;
}
