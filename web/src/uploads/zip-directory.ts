import { readRange, type RangedReader } from "../host/ranged-reader";

// The central directory of a ZIP file, read through a ranged reader with caps that keep a crafted archive from
// costing much: only the directory and one small part are ever read.

const END_RECORD = 0x06054b50;
const DIRECTORY_ENTRY = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;
const END_RECORD_BYTES = 22;
const MAX_COMMENT_BYTES = 65_535;
export const ZIP_CAPS = {
  entries: 10_000,
  directoryBytes: 4 * 1_048_576,
  totalUncompressedBytes: 4 * 1_073_741_824,
  /** A part this much larger than its compressed form is taken as a decompression bomb. */
  compressionRatio: 1_000,
  partBytes: 4 * 1_048_576,
};

export interface ZipEntry {
  name: string;
  encrypted: boolean;
  method: number;
  compressedBytes: number;
  uncompressedBytes: number;
  localHeaderOffset: number;
}

/** The entries, or null when this is no ZIP file, a ZIP64 or split one, or one past the caps. */
export async function readZipDirectory(reader: RangedReader): Promise<ZipEntry[] | null> {
  const size = reader.sizeBytes;
  if (size < END_RECORD_BYTES) return null;
  const tailLength = Math.min(size, END_RECORD_BYTES + MAX_COMMENT_BYTES);
  const tail = await readRange(reader, size - tailLength, tailLength);
  const view = new DataView(tail.buffer, tail.byteOffset, tail.byteLength);
  let end = -1;
  for (let at = tail.length - END_RECORD_BYTES; at >= 0; at--) {
    if (view.getUint32(at, true) === END_RECORD && at + END_RECORD_BYTES + view.getUint16(at + 20, true) === tail.length) {
      end = at;
      break;
    }
  }
  if (end < 0) return null;
  const disk = view.getUint16(end + 4, true);
  const count = view.getUint16(end + 10, true);
  const directoryBytes = view.getUint32(end + 12, true);
  const directoryOffset = view.getUint32(end + 16, true);
  if (disk !== 0 || count === 0xffff || directoryOffset === 0xffffffff) return null;
  if (count > ZIP_CAPS.entries || directoryBytes > ZIP_CAPS.directoryBytes) return null;
  if (directoryBytes === 0 || directoryOffset + directoryBytes > size - tailLength + end) return null;
  const directory = await readRange(reader, directoryOffset, directoryBytes);
  return parseDirectory(directory, count, size);
}

function parseDirectory(directory: Uint8Array, count: number, fileSize: number): ZipEntry[] | null {
  const view = new DataView(directory.buffer, directory.byteOffset, directory.byteLength);
  const names = new TextDecoder();
  const entries: ZipEntry[] = [];
  let total = 0;
  let at = 0;
  for (let index = 0; index < count; index++) {
    if (at + 46 > directory.length || view.getUint32(at, true) !== DIRECTORY_ENTRY) return null;
    const flags = view.getUint16(at + 8, true);
    const method = view.getUint16(at + 10, true);
    const compressedBytes = view.getUint32(at + 20, true);
    const uncompressedBytes = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const skipLength = view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    const localHeaderOffset = view.getUint32(at + 42, true);
    if (at + 46 + nameLength + skipLength > directory.length) return null;
    if (compressedBytes === 0xffffffff || uncompressedBytes === 0xffffffff || localHeaderOffset >= fileSize) return null;
    total += uncompressedBytes;
    const ratio = uncompressedBytes / Math.max(compressedBytes, 1);
    if (total > ZIP_CAPS.totalUncompressedBytes || (uncompressedBytes > 1_048_576 && ratio > ZIP_CAPS.compressionRatio)) {
      return null;
    }
    entries.push({
      name: names.decode(directory.subarray(at + 46, at + 46 + nameLength)),
      encrypted: (flags & 1) === 1,
      method,
      compressedBytes,
      uncompressedBytes,
      localHeaderOffset,
    });
    at += 46 + nameLength + skipLength;
  }
  return entries;
}

/** The bytes of one small stored or deflated part, or null when it cannot be read within the caps. */
export async function readZipPart(reader: RangedReader, entry: ZipEntry): Promise<Uint8Array | null> {
  if (entry.encrypted || entry.uncompressedBytes > ZIP_CAPS.partBytes || entry.compressedBytes > ZIP_CAPS.partBytes) {
    return null;
  }
  if (entry.localHeaderOffset + 30 > reader.sizeBytes) return null;
  const header = await readRange(reader, entry.localHeaderOffset, 30);
  const view = new DataView(header.buffer, header.byteOffset, header.byteLength);
  if (view.getUint32(0, true) !== LOCAL_HEADER) return null;
  const dataOffset = entry.localHeaderOffset + 30 + view.getUint16(26, true) + view.getUint16(28, true);
  if (dataOffset + entry.compressedBytes > reader.sizeBytes) return null;
  const data = entry.compressedBytes === 0 ? new Uint8Array(0) : await readRange(reader, dataOffset, entry.compressedBytes);
  if (entry.method === 0) return data.length === entry.uncompressedBytes ? data : null;
  if (entry.method !== 8) return null;
  return inflate(data, entry.uncompressedBytes);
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

async function inflate(data: Uint8Array, expectedBytes: number): Promise<Uint8Array | null> {
  const stream = new Blob([data as BlobPart]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
  const out = new Uint8Array(expectedBytes);
  let length = 0;
  try {
    const reader = stream.getReader();
    for (let piece = await reader.read(); !piece.done; piece = await reader.read()) {
      if (length + piece.value.length > expectedBytes) {
        await reader.cancel();
        return null;
      }
      out.set(piece.value, length);
      length += piece.value.length;
    }
  } catch {
    return null;
  }
  return length === expectedBytes ? out : null;
}
