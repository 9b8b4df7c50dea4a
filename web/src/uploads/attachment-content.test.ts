import JSZip from "jszip";
import { describe, expect, it } from "vitest";
import type { RangedReader } from "../host/ranged-reader";
import { ATTACHMENT_MAX_BYTES, readAttachmentContent } from "./attachment-content";

const readerOf = (bytes: Uint8Array): RangedReader => ({
  sizeBytes: bytes.length,
  read: async (offset, length) => bytes.slice(offset, offset + length),
});
const bytes = (...values: number[]) => new Uint8Array(values);

async function office(parts: Record<string, string>): Promise<Uint8Array> {
  const zip = new JSZip();
  for (const [name, text] of Object.entries(parts)) zip.file(name, text);
  return zip.generateAsync({ type: "uint8array", compression: "DEFLATE" });
}

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
const A = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"';
const slide = (text: string) => `<p:sld ${A} xmlns:p="p"><a:p><a:r><a:t>${text}</a:t></a:r></a:p></p:sld>`;

describe("what of an upload goes with a question", () => {
  it.each([
    ["UTF-8 text", "txt", bytes(0xef, 0xbb, 0xbf, 0x54, 0xc3, 0xa9), "Té"],
    ["UTF-16 LE text", "txt", bytes(0xff, 0xfe, 0x41, 0x00, 0x42, 0x00), "AB"],
    ["Windows-1252 text", "csv", bytes(0x61, 0x3b, 0xe9, 0x0a), "a;é\n"],
  ] as const)("reads %s", async (_name, type, content, text) => {
    expect(await readAttachmentContent(readerOf(content), type)).toEqual({ kind: "document", text });
  });

  it("reads the paragraphs of a Word file, the slides of a presentation in slide order and a workbook's texts", async () => {
    const word = await office({
      "word/document.xml": `<w:document ${W}><w:body><w:p><w:r><w:t>Scope:</w:t></w:r><w:r><w:t xml:space="preserve"> line 4</w:t></w:r></w:p><w:p/><w:p><w:r><w:t>Steps</w:t></w:r></w:p></w:body></w:document>`,
    });
    expect(await readAttachmentContent(readerOf(word), "docx")).toEqual({ kind: "document", text: "Scope: line 4\nSteps" });
    const deck = await office({ "ppt/slides/slide10.xml": slide("Ten"), "ppt/slides/slide2.xml": slide("Two") });
    expect(await readAttachmentContent(readerOf(deck), "pptx")).toEqual({ kind: "document", text: "Two\n\nTen" });
    const book = await office({ "xl/sharedStrings.xml": '<sst xmlns="s"><si><t>Batch</t></si><si><r><t>Lot </t></r><r><t>7</t></r></si></sst>' });
    expect(await readAttachmentContent(readerOf(book), "xlsx")).toEqual({ kind: "document", text: "Batch\nLot 7" });
  });

  it("sends a picture as base64 and gives nothing for an empty document, a broken archive or a too large picture", async () => {
    expect(await readAttachmentContent(readerOf(bytes(0x89, 0x50, 0x4e, 0x47)), "png"))
      .toEqual({ kind: "image", mediaType: "image/png", base64: "iVBORw==" });
    const empty = await office({ "word/document.xml": `<w:document ${W}><w:body><w:p/></w:body></w:document>` });
    expect(await readAttachmentContent(readerOf(empty), "docx")).toBeNull();
    expect(await readAttachmentContent(readerOf(bytes(0x50, 0x4b, 3, 4, 0, 0)), "xlsx")).toBeNull();
    const huge: RangedReader = { sizeBytes: ATTACHMENT_MAX_BYTES + 1, read: () => Promise.reject(new Error("not read")) };
    expect(await readAttachmentContent(huge, "jpg")).toBeNull();
  });
});
