// Reads the parts of a ZIP container (Office files) from a ranged source, refusing containers that would cost
// more than their reader allows: ZIP64, too many entries, an oversized or misplaced directory, encrypted or
// unusual compression, and any part that inflates past the limit it is read with.
import { readRange, type RangedReader } from "../host/ranged-reader";

const EOCD_SIGNATURE = 0x06054b50;
const ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const LOCAL_SIGNATURE = 0x04034b50;
const EOCD_BYTES = 22;
/** The end record and the longest comment it may carry. */
const EOCD_SEARCH_BYTES = EOCD_BYTES + 0xffff;
const CENTRAL_ENTRY_BYTES = 46;
export interface DirectoryCaps {
  maxEntries: number;
  maxDirectoryBytes: number;
}

/** What a preview reads: Office files of up to 20,000 parts. */
export const PREVIEW_DIRECTORY_CAPS: DirectoryCaps = { maxEntries: 20_000, maxDirectoryBytes: 8_388_608 };
/** Compressed data is read and inflated this much at a time. */
export const READ_PIECE_BYTES = 1_048_576;

export const STORED = 0;
export const DEFLATED = 8;

export class ZipRefused extends Error {
  override name = "ZipRefused";
}

export interface ZipEntry {
  name: string;
  method: number;
  encrypted: boolean;
  crc32: number;
  compressedSize: number;
  uncompressedSize: number;
  localHeaderOffset: number;
}

/** A whole source in memory, read as the host's ranged readers are. */
export function bytesReader(bytes: Uint8Array): RangedReader {
  return { sizeBytes: bytes.length, read: async (offset, length) => bytes.subarray(offset, offset + length) };
}

/** The central directory's entries, after the container's shape has been checked. */
export async function readZipDirectory(reader: RangedReader, caps = PREVIEW_DIRECTORY_CAPS): Promise<ZipEntry[]> {
  const tailLength = Math.min(reader.sizeBytes, EOCD_SEARCH_BYTES);
  if (tailLength < EOCD_BYTES) throw new ZipRefused("not a ZIP container");
  const tailStart = reader.sizeBytes - tailLength;
  const tail = await readRange(reader, tailStart, tailLength);
  const view = new DataView(tail.buffer, tail.byteOffset, tail.byteLength);
  let at = -1;
  for (let index = tail.length - EOCD_BYTES; index >= 0; index -= 1) {
    if (view.getUint32(index, true) === EOCD_SIGNATURE) {
      at = index;
      break;
    }
  }
  if (at < 0) throw new ZipRefused("no end record");
  const entries = view.getUint16(at + 10, true);
  const directorySize = view.getUint32(at + 12, true);
  const directoryOffset = view.getUint32(at + 16, true);
  const zip64 =
    entries === 0xffff ||
    directorySize === 0xffffffff ||
    directoryOffset === 0xffffffff ||
    (at >= 20 && view.getUint32(at - 20, true) === ZIP64_LOCATOR_SIGNATURE);
  if (zip64) throw new ZipRefused("ZIP64 containers are not read");
  if (view.getUint16(at + 4, true) !== 0 || view.getUint16(at + 6, true) !== 0) throw new ZipRefused("split containers are not read");
  if (entries === 0 || entries > caps.maxEntries) throw new ZipRefused("entry count out of range");
  if (directorySize < CENTRAL_ENTRY_BYTES || directorySize > caps.maxDirectoryBytes) throw new ZipRefused("directory size out of range");
  if (directoryOffset + directorySize > tailStart + at) throw new ZipRefused("directory beyond the file");

  const directory = await readRange(reader, directoryOffset, directorySize);
  const dir = new DataView(directory.buffer, directory.byteOffset, directory.byteLength);
  const names = new TextDecoder();
  const list: ZipEntry[] = [];
  let offset = 0;
  for (let count = 0; count < entries; count += 1) {
    if (offset + CENTRAL_ENTRY_BYTES > directory.length || dir.getUint32(offset, true) !== CENTRAL_SIGNATURE) {
      throw new ZipRefused("damaged directory");
    }
    const nameLength = dir.getUint16(offset + 28, true);
    const next = offset + CENTRAL_ENTRY_BYTES + nameLength + dir.getUint16(offset + 30, true) + dir.getUint16(offset + 32, true);
    if (next > directory.length) throw new ZipRefused("damaged directory");
    const sizes = [dir.getUint32(offset + 20, true), dir.getUint32(offset + 24, true), dir.getUint32(offset + 42, true)];
    if (sizes.includes(0xffffffff)) throw new ZipRefused("ZIP64 containers are not read");
    list.push({
      name: names.decode(directory.subarray(offset + CENTRAL_ENTRY_BYTES, offset + CENTRAL_ENTRY_BYTES + nameLength)),
      method: dir.getUint16(offset + 10, true),
      encrypted: (dir.getUint16(offset + 8, true) & 1) !== 0,
      crc32: dir.getUint32(offset + 16, true),
      compressedSize: dir.getUint32(offset + 20, true),
      uncompressedSize: dir.getUint32(offset + 24, true),
      localHeaderOffset: dir.getUint32(offset + 42, true),
    });
    offset = next;
  }
  return list;
}

/** Whether a part can be read at all: stored or deflated, and not encrypted. */
export const isReadable = (entry: ZipEntry) => !entry.encrypted && (entry.method === STORED || entry.method === DEFLATED);

/**
 * Streams one part's bytes to `onChunk` until it ends or `onChunk` returns false. More than `limit` bytes, or
 * more than the part declares, refuses it: a small part that inflates to gigabytes never gets far.
 */
export async function streamEntry(
  reader: RangedReader,
  entry: ZipEntry,
  limit: number,
  onChunk: (chunk: Uint8Array) => boolean | void,
): Promise<void> {
  if (!isReadable(entry)) throw new ZipRefused("unreadable part");
  if (entry.localHeaderOffset + 30 > reader.sizeBytes) throw new ZipRefused("part beyond the file");
  const local = await readRange(reader, entry.localHeaderOffset, 30);
  const head = new DataView(local.buffer, local.byteOffset, local.byteLength);
  if (head.getUint32(0, true) !== LOCAL_SIGNATURE) throw new ZipRefused("damaged part");
  const dataStart = entry.localHeaderOffset + 30 + head.getUint16(26, true) + head.getUint16(28, true);
  if (dataStart + entry.compressedSize > reader.sizeBytes) throw new ZipRefused("part beyond the file");
  const cap = Math.min(limit, entry.uncompressedSize);

  let read = 0;
  const compressed = new ReadableStream<Uint8Array>({
    async pull(controller) {
      if (read >= entry.compressedSize) return controller.close();
      // Pieces of 1 MiB keep what waits to be inflated small.
      const length = Math.min(READ_PIECE_BYTES, entry.compressedSize - read);
      controller.enqueue(await readRange(reader, dataStart + read, length));
      read += length;
    },
  });
  const output = (entry.method === DEFLATED ? compressed.pipeThrough(new DecompressionStream("deflate-raw") as ReadableWritablePair<Uint8Array, Uint8Array>) : compressed).getReader();
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await output.read();
      if (done) break;
      total += value.length;
      if (total > cap) throw new ZipRefused(total > limit ? "part larger than allowed" : "part larger than declared");
      if (onChunk(value) === false) break;
    }
  } catch (failure) {
    throw failure instanceof ZipRefused ? failure : new ZipRefused("damaged part");
  } finally {
    void output.cancel().catch(() => {});
  }
}

/** One whole part, refused past `limit` bytes. */
export async function readEntry(reader: RangedReader, entry: ZipEntry, limit: number): Promise<Uint8Array> {
  const chunks: Uint8Array[] = [];
  await streamEntry(reader, entry, limit, (chunk) => void chunks.push(chunk));
  return concatBytes(chunks);
}

export function concatBytes(chunks: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}
