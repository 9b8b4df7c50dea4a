import type { RangedReader } from "../host/ranged-reader";
import { readEntry, readZipDirectory as readDirectory, type ZipEntry } from "../lib/zip-reader";

// The central directory of an uploaded Office file, read through a ranged reader with caps that keep a crafted
// archive from costing much: only the directory and one small part are ever read.

export type { ZipEntry };

export const ZIP_CAPS = {
  entries: 10_000,
  directoryBytes: 4 * 1_048_576,
  totalUncompressedBytes: 4 * 1_073_741_824,
  /** A part this much larger than its compressed form is taken as a decompression bomb. */
  compressionRatio: 1_000,
  partBytes: 4 * 1_048_576,
};

/** The entries, or null when this is no ZIP file, a ZIP64 or split one, or one past the caps. */
export async function readZipDirectory(reader: RangedReader): Promise<ZipEntry[] | null> {
  let entries: ZipEntry[];
  try {
    entries = await readDirectory(reader, { maxEntries: ZIP_CAPS.entries, maxDirectoryBytes: ZIP_CAPS.directoryBytes });
  } catch {
    return null;
  }
  let total = 0;
  for (const entry of entries) {
    if (entry.localHeaderOffset >= reader.sizeBytes) return null;
    total += entry.uncompressedSize;
    const ratio = entry.uncompressedSize / Math.max(entry.compressedSize, 1);
    if (total > ZIP_CAPS.totalUncompressedBytes || (entry.uncompressedSize > 1_048_576 && ratio > ZIP_CAPS.compressionRatio)) return null;
  }
  return entries;
}

/** The bytes of one small stored or deflated part, or null when it cannot be read within the caps. */
export async function readZipPart(reader: RangedReader, entry: ZipEntry): Promise<Uint8Array | null> {
  if (entry.compressedSize > ZIP_CAPS.partBytes) return null;
  try {
    const bytes = await readEntry(reader, entry, ZIP_CAPS.partBytes);
    return bytes.length === entry.uncompressedSize ? bytes : null;
  } catch {
    return null;
  }
}

/** One small part as UTF-8 text, or null when it cannot be read or is not UTF-8. */
export async function readZipText(reader: RangedReader, entry: ZipEntry): Promise<string | null> {
  const bytes = await readZipPart(reader, entry);
  if (bytes === null) return null;
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}
