// A copy of a large Word or PowerPoint file with only its markup parts, small enough to preview; pictures,
// media and embedded files stay out.
import type { RangedReader } from "../../host/ranged-reader";
import { storedZip, type StoredPart } from "../../lib/stored-zip";
import { isReadable, readEntry, readZipDirectory, ZipRefused } from "../../lib/zip-reader";

export const MAX_COMPRESSED_BYTES = 50_331_648;
export const MAX_UNCOMPRESSED_BYTES = 268_435_456;
const MARKUP = /\.(?:xml|rels|vml)$/i;

export interface ReducedCopy {
  bytes: Uint8Array;
  /** Whether any part of the file was left out. */
  partsLeftOut: boolean;
}

/** Refuses (throws `ZipRefused`) when even the markup is larger than a preview may read. */
export async function reducedCopy(reader: RangedReader): Promise<ReducedCopy> {
  const entries = (await readZipDirectory(reader)).filter((entry) => !entry.name.endsWith("/"));
  const kept = entries.filter((entry) => MARKUP.test(entry.name) && isReadable(entry));
  const compressed = kept.reduce((sum, entry) => sum + entry.compressedSize, 0);
  const declared = kept.reduce((sum, entry) => sum + entry.uncompressedSize, 0);
  if (compressed > MAX_COMPRESSED_BYTES || declared > MAX_UNCOMPRESSED_BYTES) throw new ZipRefused("markup too large");
  const parts: StoredPart[] = [];
  let budget = MAX_UNCOMPRESSED_BYTES;
  for (const entry of kept) {
    const bytes = await readEntry(reader, entry, budget);
    budget -= bytes.length;
    parts.push({ name: entry.name, bytes });
  }
  return { bytes: storedZip(parts), partsLeftOut: kept.length < entries.length };
}
