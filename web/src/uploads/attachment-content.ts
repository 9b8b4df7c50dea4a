import { readRange, type RangedReader } from "../host/ranged-reader";
import { toBase64 } from "../lib/base64url";
import { decodeText } from "../lib/text-decode";
import type { UploadTypeName } from "./upload-types";
import { readZipDirectory, readZipText, type ZipEntry } from "./zip-directory";

// What of an uploaded file goes with a chat question: the text of a document, or the picture itself.

/** Larger files cannot travel in one chat request, which is itself at most this many bytes. */
export const ATTACHMENT_MAX_BYTES = 6_291_456;

export type AttachmentContent =
  | { kind: "document"; text: string }
  | { kind: "image"; mediaType: "image/png" | "image/jpeg"; base64: string };

const XML_PARTS: Partial<Record<UploadTypeName, { parts: RegExp; text: string; paragraph: string }>> = {
  docx: { parts: /^word\/document\.xml$/, text: "t", paragraph: "p" },
  pptx: { parts: /^ppt\/slides\/slide(\d+)\.xml$/, text: "t", paragraph: "p" },
  xlsx: { parts: /^xl\/sharedStrings\.xml$/, text: "t", paragraph: "si" },
};

/** Reads a PDF's text; handed in by the frame, whose preview engine reads PDF files. */
export type PdfTextReader = (reader: RangedReader) => Promise<string>;

/** The file's content for the chat, or null when it has none the chat can send. */
export async function readAttachmentContent(
  reader: RangedReader,
  type: UploadTypeName,
  readPdfText?: PdfTextReader,
): Promise<AttachmentContent | null> {
  switch (type) {
    case "png":
    case "jpg":
      if (reader.sizeBytes > ATTACHMENT_MAX_BYTES) return null;
      return {
        kind: "image",
        mediaType: type === "png" ? "image/png" : "image/jpeg",
        base64: toBase64(await readRange(reader, 0, reader.sizeBytes)),
      };
    case "txt":
    case "csv":
      if (reader.sizeBytes > ATTACHMENT_MAX_BYTES) return null;
      return documentOf(decodeText(await readRange(reader, 0, reader.sizeBytes)));
    case "docx":
    case "pptx":
    case "xlsx":
      return documentOf(await officeText(reader, type));
    case "pdf":
      return readPdfText ? documentOf(await readPdfText(reader)) : null;
  }
}

const documentOf = (text: string | null): AttachmentContent | null =>
  text === null || text.trim() === "" ? null : { kind: "document", text };

const partNumber = (entry: ZipEntry, parts: RegExp) => Number(parts.exec(entry.name)?.[1] ?? 0);

async function officeText(reader: RangedReader, type: "docx" | "pptx" | "xlsx"): Promise<string | null> {
  const { parts, text, paragraph } = XML_PARTS[type]!;
  const entries = await readZipDirectory(reader);
  if (entries === null) return null;
  const chosen = entries
    .filter((entry) => parts.test(entry.name))
    .sort((a, b) => partNumber(a, parts) - partNumber(b, parts));
  const pieces: string[] = [];
  for (const entry of chosen) {
    const xml = await readZipText(reader, entry);
    if (xml === null) return null;
    pieces.push(xmlParagraphs(xml, text, paragraph));
  }
  return pieces.join("\n\n");
}

/** The texts of the elements named `text` (any namespace), a line per element named `paragraph`. */
function xmlParagraphs(xml: string, text: string, paragraph: string): string {
  const document = new DOMParser().parseFromString(xml, "application/xml");
  if (document.getElementsByTagName("parsererror").length > 0) return "";
  const named = (root: Document | Element, name: string) =>
    Array.from(root.getElementsByTagName("*")).filter((element) => element.localName === name);
  const lines: string[] = [];
  for (const block of named(document, paragraph)) {
    const line = named(block, text).map((node) => node.textContent ?? "").join("");
    if (line.trim() !== "") lines.push(line);
  }
  return lines.join("\n");
}
