import JSZip from "jszip";
import { describe, expect, it } from "vitest";
import { storedZip } from "./stored-zip";
import { patchCentral, zipOf } from "../../tests/zips";
import { bytesReader, readEntry, readZipDirectory, streamEntry, ZipRefused } from "./zip-reader";

const MIB = 1_048_576;

function endRecord(fields: { entries?: number; size?: number; offset?: number; disk?: number }, before = new Uint8Array(0)): Uint8Array {
  const out = new Uint8Array(before.length + 22);
  out.set(before);
  const view = new DataView(out.buffer);
  view.setUint32(before.length, 0x06054b50, true);
  view.setUint16(before.length + 4, fields.disk ?? 0, true);
  view.setUint16(before.length + 10, fields.entries ?? 1, true);
  view.setUint32(before.length + 12, fields.size ?? 46, true);
  view.setUint32(before.length + 16, fields.offset ?? 0, true);
  return out;
}

describe("ZIP directory", () => {
  it.each([
    ["no end record", new Uint8Array(100)],
    ["no entries", endRecord({ entries: 0 })],
    ["more than 20,000 entries", endRecord({ entries: 20_001 }, new Uint8Array(46))],
    ["ZIP64 entry count", endRecord({ entries: 0xffff }, new Uint8Array(46))],
    ["ZIP64 offset", endRecord({ offset: 0xffffffff }, new Uint8Array(46))],
    ["directory beyond the file", endRecord({ offset: 10 }, new Uint8Array(46))],
    ["directory shorter than one entry", endRecord({ size: 45 }, new Uint8Array(46))],
    ["directory over 8 MiB", endRecord({ size: 8 * MIB + 1 }, new Uint8Array(46))],
    ["a split container", endRecord({ disk: 1 }, new Uint8Array(46))],
  ])("refuses %s", async (_, bytes) => {
    await expect(readZipDirectory(bytesReader(bytes))).rejects.toBeInstanceOf(ZipRefused);
  });

  it("refuses a ZIP64 entry and keeps to the caps it is given", async () => {
    const bytes = await zipOf({ "a.xml": "<a/>", "b.xml": "<b/>" });
    await expect(readZipDirectory(bytesReader(patchCentral(bytes, 24, 0xffffffff)))).rejects.toThrow("ZIP64");
    await expect(readZipDirectory(bytesReader(bytes), { maxEntries: 1, maxDirectoryBytes: MIB })).rejects.toThrow("entry count");
  });

  it("lists the parts with their methods, and finds the end record behind a comment", async () => {
    const zip = new JSZip();
    zip.file("a.xml", "<a/>".repeat(100), { compression: "DEFLATE" });
    zip.file("b.bin", new Uint8Array([1, 2, 3]), { compression: "STORE" });
    const bytes = await zip.generateAsync({ type: "uint8array", comment: "x".repeat(60_000) });
    const entries = await readZipDirectory(bytesReader(bytes));
    expect(entries.map(({ name, method, uncompressedSize }) => [name, method, uncompressedSize])).toEqual([
      ["a.xml", 8, 400],
      ["b.bin", 0, 3],
    ]);
  });
});

describe("ZIP parts", () => {
  it("reads stored and deflated parts whole", async () => {
    const big = "<row/>".repeat(500_000);
    const reader = bytesReader(await zipOf({ "big.xml": big, "small.bin": new Uint8Array([9, 8, 7]) }));
    const [bigEntry, smallEntry] = await readZipDirectory(reader);
    expect(new TextDecoder().decode(await readEntry(reader, bigEntry!, 4 * MIB))).toBe(big);
    expect([...(await readEntry(reader, smallEntry!, 10))]).toEqual([9, 8, 7]);
  });

  it("refuses a bomb at the cap, handing on no more than the cap", async () => {
    const reader = bytesReader(await zipOf({ "xl/sharedStrings.xml": new Uint8Array(64 * MIB) }));
    const [entry] = await readZipDirectory(reader);
    let handedOn = 0;
    const reading = streamEntry(reader, entry!, MIB, (chunk) => void (handedOn += chunk.length));
    await expect(reading).rejects.toThrow("part larger than allowed");
    expect(handedOn).toBeLessThanOrEqual(MIB);
  });

  it("refuses a part that inflates past the size its directory declares", async () => {
    const reader = bytesReader(patchCentral(await zipOf({ "a.xml": "a".repeat(10_000) }), 24, 100));
    const [entry] = await readZipDirectory(reader);
    await expect(readEntry(reader, entry!, MIB)).rejects.toThrow("part larger than declared");
  });

  it.each([
    ["encrypted", 8, 0x0001],
    ["of an unknown method", 10, 14],
  ])("refuses a part that is %s", async (_, field, value) => {
    const bytes = await zipOf({ "a.xml": "<a/>" });
    const patched = bytes.slice();
    const view = new DataView(patched.buffer);
    for (let at = 0; at + 4 <= patched.length; at += 1) if (view.getUint32(at, true) === 0x02014b50) view.setUint16(at + field, value, true);
    const reader = bytesReader(patched);
    const [entry] = await readZipDirectory(reader);
    await expect(readEntry(reader, entry!, MIB)).rejects.toBeInstanceOf(ZipRefused);
  });
});

describe("stored ZIP", () => {
  it("is read back by another reader with matching checksums", async () => {
    const parts = [
      { name: "[Content_Types].xml", bytes: new TextEncoder().encode("<Types/>") },
      { name: "xl/worksheets/sheet1.xml", bytes: new TextEncoder().encode("é€ ".repeat(10_000)) },
      { name: "empty", bytes: new Uint8Array(0) },
    ];
    const zip = await JSZip.loadAsync(storedZip(parts), { checkCRC32: true });
    for (const part of parts) expect(await zip.file(part.name)!.async("uint8array")).toEqual(part.bytes);
    const entries = await readZipDirectory(bytesReader(storedZip(parts)));
    expect(entries.map((entry) => entry.method)).toEqual([0, 0, 0]);
  });
});
