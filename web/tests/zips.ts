// ZIP containers built in memory for the readers' tests.
import JSZip from "jszip";
import type { RangedReader } from "../src/host/ranged-reader";
import { bytesReader } from "../src/lib/zip-reader";

export type Parts = Record<string, string | Uint8Array>;

export async function zipOf(parts: Parts): Promise<Uint8Array> {
  const zip = new JSZip();
  for (const [name, content] of Object.entries(parts)) zip.file(name, content, { createFolders: false });
  return zip.generateAsync({ type: "uint8array", compression: "DEFLATE" });
}

/** Writes a 32-bit field of every central entry (the uncompressed size sits at +24). */
export function patchCentral(zip: Uint8Array, field: number, value: number): Uint8Array {
  const bytes = zip.slice();
  const view = new DataView(bytes.buffer);
  for (let at = 0; at + 4 <= bytes.length; at += 1) if (view.getUint32(at, true) === 0x02014b50) view.setUint32(at + field, value, true);
  return bytes;
}

/** A reader that counts the bytes asked of it. */
export function countingReader(bytes: Uint8Array): RangedReader & { bytesRead: number } {
  const inner = bytesReader(bytes);
  const reader = {
    sizeBytes: bytes.length,
    bytesRead: 0,
    read: (offset: number, length: number) => {
      reader.bytesRead += length;
      return inner.read(offset, length);
    },
  };
  return reader;
}
