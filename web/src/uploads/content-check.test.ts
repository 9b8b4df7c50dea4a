import { describe, expect, it } from "vitest";
import type { RangedReader } from "../host/ranged-reader";
import { contentMatchesType } from "./content-check";
import type { UploadTypeName } from "./upload-types";

const encode = (text: string) => new TextEncoder().encode(text);

function readerOf(bytes: Uint8Array): RangedReader {
  return { sizeBytes: bytes.length, read: async (offset, length) => bytes.slice(offset, offset + length) };
}

async function deflate(bytes: Uint8Array): Promise<Uint8Array> {
  const stream = new Blob([bytes as BlobPart]).stream().pipeThrough(new CompressionStream("deflate-raw"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

interface Part {
  name: string;
  data: Uint8Array;
  encrypted?: boolean;
  /** The size the directory claims, when it is to lie. */
  claimedSize?: number;
}

/** A small ZIP archive with deflated parts, as Office writes them. */
async function zip(parts: Part[]): Promise<Uint8Array> {
  const locals: number[] = [];
  const central: number[] = [];
  for (const part of parts) {
    const name = encode(part.name);
    const data = await deflate(part.data);
    const fields = (size: number) => {
      const header = new DataView(new ArrayBuffer(26));
      header.setUint16(0, 20, true);
      header.setUint16(2, part.encrypted ? 1 : 0, true);
      header.setUint16(4, 8, true);
      header.setUint32(14, data.length, true);
      header.setUint32(18, size, true);
      header.setUint16(22, name.length, true);
      return [...new Uint8Array(header.buffer)];
    };
    const offset = locals.length;
    locals.push(0x50, 0x4b, 0x03, 0x04, ...fields(part.data.length), ...name, ...data);
    const entry = new DataView(new ArrayBuffer(12));
    entry.setUint32(8, offset, true);
    central.push(0x50, 0x4b, 0x01, 0x02, 20, 0, ...fields(part.claimedSize ?? part.data.length), 0, 0, ...new Uint8Array(entry.buffer), ...name);
  }
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, parts.length, true);
  end.setUint16(10, parts.length, true);
  end.setUint32(12, central.length, true);
  end.setUint32(16, locals.length, true);
  return new Uint8Array([...locals, ...central, ...new Uint8Array(end.buffer)]);
}

const WORD_MAIN = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const contentTypes = (main: string, extra = "") =>
  encode(`<?xml version="1.0"?><Types><Override PartName="/word/document.xml" ContentType="${main}"/>${extra}</Types>`);
const word = (parts: Part[] = [], main = WORD_MAIN) =>
  zip([{ name: "[Content_Types].xml", data: contentTypes(main) }, { name: "word/document.xml", data: encode("<w:document/>") }, ...parts]);

describe("content check", () => {
  it.each<[string, UploadTypeName, () => Promise<Uint8Array> | Uint8Array, boolean]>([
    ["a PDF", "pdf", () => encode("%PDF-1.7\n..."), true],
    ["a renamed text file as PDF", "pdf", () => encode("hello"), false],
    ["a PNG", "png", () => new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, ...encode("IHDR")]), true],
    ["a JPEG as PNG", "png", () => new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]), false],
    ["a JPEG", "jpg", () => new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2]), true],
    ["text in a legacy code page", "txt", () => new Uint8Array([0x48, 0xe9, 0x6c, 0x6c, 0x6f]), true],
    ["UTF-16 text with its mark", "csv", () => new Uint8Array([0xff, 0xfe, 0x61, 0, 0x3b, 0]), true],
    ["a binary file named as text", "txt", () => new Uint8Array([0x41, 0, 0x42]), false],
    ["a program named as text", "txt", () => encode("MZ\u0090 this program"), false],
    ["a Word document", "docx", () => word(), true],
    ["a Word document named as a spreadsheet", "xlsx", () => word(), false],
    ["a Word document with a macro project", "docx", () => word([{ name: "word/vbaProject.bin", data: encode("vba") }]), false],
    ["a macro-enabled document renamed", "docx", () => word([], "application/vnd.ms-word.document.macroEnabled.main+xml"), false],
    ["an archive with an encrypted part", "docx", () => word([{ name: "word/media/a.png", data: encode("x"), encrypted: true }]), false],
    ["a password-protected document (a compound file)", "docx", () => new Uint8Array([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, 0, 0]), false],
    ["a part that claims far more than it holds", "docx", () => word([{ name: "word/big.xml", data: new Uint8Array(10), claimedSize: 3_000_000_000 }]), false],
    ["an archive without content types", "docx", () => zip([{ name: "word/document.xml", data: encode("<w/>") }]), false],
    ["a cut-off archive", "docx", async () => (await word()).slice(0, 60), false],
  ])("%s", async (_name, type, make, real) => {
    expect(await contentMatchesType(readerOf(await make()), type)).toBe(real);
  });
});
