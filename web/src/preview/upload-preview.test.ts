import { createHash } from "node:crypto";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeIpc, removeFakeIpc } from "../../tests/fake-ipc";
import { MAX_READ_BYTES } from "../host/ranged-reader";
import JSZip from "jszip";
import { PICTURES_LEFT_OUT } from "./office/texts";
import { zipOf } from "../../tests/zips";
import { workbookParts } from "./office/test-zips";
import { DAMAGED, LARGE_PART_SHOWN, NO_PREVIEW_TYPE, TOO_LARGE, UNAVAILABLE } from "./texts";
import { buildUploadPreview, LARGE_CSV_BYTES, LARGE_TEXT_BYTES, MAX_MEMORY_PREVIEW_BYTES } from "./upload-preview";

const HANDLE = "0123456789abcdef0123456789abcdef";

function storedFile(file: Uint8Array) {
  const reads: Array<[number, number]> = [];
  const readStorage = async (offset: number, length: number) => {
    reads.push([offset, length]);
    return file.slice(offset, offset + length);
  };
  return { reads, readStorage };
}

const record = (fileName: string, file: Uint8Array) => ({
  fileName,
  sizeBytes: file.length,
  sha256: createHash("sha256").update(file).digest("hex"),
  storagePath: `u1/${fileName}`,
});

/** The host's preview cache over `file`; `failOn` names a command that fails. */
function previewCache(file: Uint8Array, failOn?: string) {
  return installFakeIpc((command, payload) => {
    if (command === failOn) return Promise.reject("NOT_ALLOWED");
    if (command === "preview_cache_begin") return HANDLE;
    if (command === "preview_cache_read") {
      const { offset, length } = payload as { offset: number; length: number };
      return file.slice(offset, offset + length).buffer;
    }
    return null;
  });
}

/** The preview with every byte array named by its length, so a failure never prints megabytes. */
function shape(value: unknown): unknown {
  if (value instanceof Uint8Array) return `${value.length} bytes`;
  if (Array.isArray(value)) return value.map(shape);
  if (typeof value === "object" && value !== null) {
    return Object.fromEntries(Object.entries(value).filter(([key]) => key !== "source" || !("read" in (value as object))).map(([key, item]) => [key, shape(item)]));
  }
  return value;
}

const commands = (ipc: ReturnType<typeof installFakeIpc>) => ipc.calls.map((call) => call.command);
const signal = () => new AbortController().signal;

describe("an upload made ready for the dock", () => {
  afterEach(removeFakeIpc);

  it("reads a file of exactly 50 MiB into memory in 8 MiB ranges and checks its fingerprint", async () => {
    const file = new Uint8Array(MAX_MEMORY_PREVIEW_BYTES).map((_, index) => index % 251);
    const ipc = installFakeIpc();
    const { reads, readStorage } = storedFile(file);
    const preview = await buildUploadPreview(record("scan.png", file), { readStorage, signal: signal() });
    expect(reads).toHaveLength(7);
    expect(reads.at(-1)).toEqual([6 * MAX_READ_BYTES, MAX_MEMORY_PREVIEW_BYTES - 6 * MAX_READ_BYTES]);
    expect(ipc.calls).toEqual([]);
    expect(shape(preview)).toMatchObject({
      title: "scan.png",
      kindLabel: "Uploaded image",
      content: { view: "image", images: [{ label: "Image", mimeType: "image/png", bytes: `${file.length} bytes` }], altText: "scan.png" },
      downloads: [{ label: "Download", fileName: "scan.png", source: { bytes: `${file.length} bytes` }, filterName: "PNG image", exportType: "png" }],
      promptId: null,
    });
    const source = preview.downloads[0]!.source;
    expect("bytes" in source && createHash("sha256").update(source.bytes).digest("hex")).toBe(record("scan.png", file).sha256);
  });

  it("copies a larger image into the preview cache, shows the notice, saves from the entry and releases it once", async () => {
    const file = new Uint8Array(60 * 1_048_576);
    const ipc = previewCache(file);
    const { readStorage } = storedFile(file);
    const percents: number[] = [];
    const upload = record("photo.jpeg", file);
    const preview = await buildUploadPreview(upload, { readStorage, signal: signal(), onProgress: (percent) => percents.push(percent) });
    expect(preview.content).toEqual({ view: "notice", message: TOO_LARGE });
    expect(shape(preview.downloads[0])).toMatchObject({ source: { previewHandle: HANDLE, sha256: upload.sha256 }, filterName: "JPEG image", exportType: "jpg" });
    expect(percents).toEqual([13, 26, 40, 53, 66, 80, 93, 100]);
    expect(commands(ipc)).toEqual(["preview_cache_begin", ...Array(8).fill("preview_cache_append"), "preview_cache_finish"]);
    preview.dispose();
    preview.dispose();
    await vi.waitFor(() => expect(commands(ipc)).toContain("preview_cache_release"));
    expect(commands(ipc).filter((command) => command === "preview_cache_release")).toHaveLength(1);
  });

  it("takes one byte over 50 MiB through the cache and reads a large PDF from there by ranges", async () => {
    const file = new Uint8Array(MAX_MEMORY_PREVIEW_BYTES + 1);
    const ipc = previewCache(file);
    const preview = await buildUploadPreview(record("big.pdf", file), { ...storedFile(file), signal: signal() });
    expect(preview.content.view).toBe("pdf-large");
    if (preview.content.view !== "pdf-large") return;
    expect(preview.content.source.sizeBytes).toBe(file.length);
    await preview.content.source.read(MAX_MEMORY_PREVIEW_BYTES - 9, 10);
    expect(ipc.calls.at(-1)).toMatchObject({
      command: "preview_cache_read",
      payload: { handle: HANDLE, offset: MAX_MEMORY_PREVIEW_BYTES - 9, length: 10 },
    });
  });

  it("shows the first 1 MiB of a large text file cut back to a whole character", async () => {
    const file = new Uint8Array(MAX_MEMORY_PREVIEW_BYTES + 10).fill(0x61);
    file.set(new TextEncoder().encode("€"), LARGE_TEXT_BYTES - 1);
    previewCache(file);
    const preview = await buildUploadPreview(record("log.txt", file), { ...storedFile(file), signal: signal() });
    expect(preview.warnings).toEqual([LARGE_PART_SHOWN]);
    const text = preview.content.view === "text" ? preview.content.text : "";
    expect([text.length, /^a*$/.test(text)]).toEqual([LARGE_TEXT_BYTES - 1, true]);
  });

  it("shows the first 4 MiB of a large CSV file up to its last line end", async () => {
    const line = new TextEncoder().encode("a;b;c\n");
    const file = new Uint8Array(MAX_MEMORY_PREVIEW_BYTES + 10);
    for (let offset = 0; offset + line.length <= file.length; offset += line.length) file.set(line, offset);
    previewCache(file);
    const preview = await buildUploadPreview(record("data.csv", file), { ...storedFile(file), signal: signal() });
    expect(preview.warnings).toEqual([LARGE_PART_SHOWN, expect.stringContaining("1,000 rows")]);
    expect(shape(preview.content)).toMatchObject({ view: "sheets", sheets: [{ name: "data", totalRows: Math.floor(LARGE_CSV_BYTES / line.length) }] });
  });

  it("shows a workbook from memory as its sheets", async () => {
    const file = await zipOf(workbookParts([{ name: "Costs", rows: '<row r="1"><c r="A1"><v>42</v></c></row>' }]));
    const preview = await buildUploadPreview(record("costs.xlsx", file), { ...storedFile(file), signal: signal() });
    expect(preview.content).toMatchObject({ view: "sheets", sheets: [{ name: "Costs", rows: [[{ value: "42" }]] }] });
  });

  it("shows a large Word file from the cache without its pictures, and says so", async () => {
    const zip = new JSZip();
    zip.file("word/document.xml", "<w:document/>");
    const picture = new Uint8Array(MAX_MEMORY_PREVIEW_BYTES);
    for (let at = 0; at < picture.length; at += 65_536) crypto.getRandomValues(picture.subarray(at, at + 65_536));
    zip.file("word/media/image1.png", picture, { compression: "STORE" });
    const file = await zip.generateAsync({ type: "uint8array" });
    previewCache(file);
    const preview = await buildUploadPreview(record("report.docx", file), { ...storedFile(file), signal: signal() });
    expect(preview.warnings).toEqual([PICTURES_LEFT_OUT]);
    const copy = await JSZip.loadAsync(preview.content.view === "docx" ? preview.content.bytes : new Uint8Array());
    expect(Object.keys(copy.files)).toEqual(["word/document.xml"]);
  });

  it.each([
    ["a file of no preview type", "setup.exe", async (_offset: number, length: number) => new Uint8Array(length), NO_PREVIEW_TYPE],
    ["a failed read", "a.txt", async () => Promise.reject(new Error("offline")), UNAVAILABLE],
    ["bytes unlike the record", "a.txt", async (_offset: number, length: number) => new Uint8Array(length).fill(1), DAMAGED],
  ])("refuses %s", async (_name, fileName, readStorage, message) => {
    await expect(buildUploadPreview(record(fileName, new Uint8Array(10)), { readStorage, signal: signal() })).rejects.toThrow(message);
  });

  it.each([
    ["the host's fingerprint check fails", "preview_cache_finish", DAMAGED],
    ["a piece cannot be stored", "preview_cache_append", UNAVAILABLE],
  ])("releases the cache entry when %s", async (_name, failOn, message) => {
    const file = new Uint8Array(MAX_MEMORY_PREVIEW_BYTES + 1);
    const ipc = previewCache(file, failOn);
    await expect(buildUploadPreview(record("big.pdf", file), { ...storedFile(file), signal: signal() })).rejects.toThrow(message);
    expect(commands(ipc).at(-1)).toBe("preview_cache_release");
  });

  it("stops reading once aborted, in memory and into the cache", async () => {
    for (const size of [3 * MAX_READ_BYTES, MAX_MEMORY_PREVIEW_BYTES + 1]) {
      const file = new Uint8Array(size);
      const ipc = previewCache(file);
      const controller = new AbortController();
      const { reads } = storedFile(file);
      const readStorage = async (offset: number, length: number) => {
        reads.push([offset, length]);
        controller.abort();
        return file.slice(offset, offset + length);
      };
      await expect(buildUploadPreview(record("a.pdf", file), { readStorage, signal: controller.signal })).rejects.toThrow(UNAVAILABLE);
      expect(reads).toHaveLength(1);
      if (size > MAX_MEMORY_PREVIEW_BYTES) expect(commands(ipc).at(-1)).toBe("preview_cache_release");
      removeFakeIpc();
    }
  });
});
