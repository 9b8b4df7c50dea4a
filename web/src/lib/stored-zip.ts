// Writes parts into a new ZIP without compression, with each part's CRC-32, for a library to load.
const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

export function crc32(bytes: Uint8Array): number {
  let crc = 0xffffffff;
  for (let index = 0; index < bytes.length; index += 1) crc = CRC_TABLE[(crc ^ bytes[index]!) & 0xff]! ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

export interface StoredPart {
  name: string;
  bytes: Uint8Array;
}

/** Names are written as UTF-8 (flag bit 11); sizes stay below 4 GiB, which the readers' caps guarantee. */
export function storedZip(parts: StoredPart[]): Uint8Array {
  const encoder = new TextEncoder();
  const named = parts.map((part) => ({ ...part, nameBytes: encoder.encode(part.name), crc: crc32(part.bytes) }));
  const localSize = named.reduce((sum, part) => sum + 30 + part.nameBytes.length + part.bytes.length, 0);
  const centralSize = named.reduce((sum, part) => sum + 46 + part.nameBytes.length, 0);
  const out = new Uint8Array(localSize + centralSize + 22);
  const view = new DataView(out.buffer);
  // The local header and the directory entry share one run of fields, two bytes further on in the entry.
  const fields = (at: number, part: (typeof named)[number]) => {
    view.setUint16(at, 20, true);
    view.setUint16(at + 2, 0x0800, true);
    view.setUint32(at + 10, part.crc, true);
    view.setUint32(at + 14, part.bytes.length, true);
    view.setUint32(at + 18, part.bytes.length, true);
    view.setUint16(at + 22, part.nameBytes.length, true);
  };
  let at = 0;
  const offsets: number[] = [];
  for (const part of named) {
    offsets.push(at);
    view.setUint32(at, 0x04034b50, true);
    fields(at + 4, part);
    out.set(part.nameBytes, at + 30);
    out.set(part.bytes, at + 30 + part.nameBytes.length);
    at += 30 + part.nameBytes.length + part.bytes.length;
  }
  const centralStart = at;
  named.forEach((part, index) => {
    view.setUint32(at, 0x02014b50, true);
    view.setUint16(at + 4, 20, true);
    fields(at + 6, part);
    view.setUint32(at + 42, offsets[index]!, true);
    out.set(part.nameBytes, at + 46);
    at += 46 + part.nameBytes.length;
  });
  view.setUint32(at, 0x06054b50, true);
  view.setUint16(at + 8, named.length, true);
  view.setUint16(at + 10, named.length, true);
  view.setUint32(at + 12, at - centralStart, true);
  view.setUint32(at + 16, centralStart, true);
  return out;
}
