import { readRange, type RangedReader } from "../host/ranged-reader";
import type { UploadTypeName } from "./upload-types";
import { readZipDirectory, readZipText } from "./zip-directory";

// Whether a file's bytes are of the type its name says, and free of macros and encryption where the type
// can carry them. Only the head of the file (and, for Office files, the ZIP directory) is read.

const TEXT_HEAD_BYTES = 1_048_576;
const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const JPEG_START = [0xff, 0xd8, 0xff];
const PDF_START = [...new TextEncoder().encode("%PDF-")];
/** Heads of binary formats that a renamed file may carry: ZIP, PDF, Windows program, compound file, ELF. */
const BINARY_STARTS = [[0x50, 0x4b, 0x03, 0x04], PDF_START, [0x4d, 0x5a], [0xd0, 0xcf, 0x11, 0xe0], [0x7f, 0x45, 0x4c, 0x46]];

/** The main part's content type of each Office type; the macro-enabled forms are other types. */
const OFFICE_MAIN_TYPES: Partial<Record<UploadTypeName, string>> = {
  docx: "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
  xlsx: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
  pptx: "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
};
const MACRO_PART = /(^|\/)vba(Project\.bin|Data\.xml)$/i;
const MACRO_CONTENT_TYPE = /macroEnabled|vbaProject|ms-office\.activeX/i;

const startsWith = (bytes: Uint8Array, start: readonly number[]) =>
  bytes.length >= start.length && start.every((byte, index) => bytes[index] === byte);

async function head(reader: RangedReader, length: number): Promise<Uint8Array> {
  return readRange(reader, 0, Math.min(length, reader.sizeBytes));
}

async function isText(reader: RangedReader): Promise<boolean> {
  const bytes = await head(reader, TEXT_HEAD_BYTES);
  // UTF-16 text carries zero bytes by nature; its byte-order mark tells it apart from a binary file.
  if (startsWith(bytes, [0xff, 0xfe]) || startsWith(bytes, [0xfe, 0xff])) return true;
  if (BINARY_STARTS.some((start) => startsWith(bytes, start))) return false;
  return !bytes.includes(0);
}

async function isOffice(reader: RangedReader, type: UploadTypeName): Promise<boolean> {
  if (!startsWith(await head(reader, 4), [0x50, 0x4b, 0x03, 0x04])) return false;
  const entries = await readZipDirectory(reader);
  if (!entries || entries.some((entry) => entry.encrypted || MACRO_PART.test(entry.name))) return false;
  const contentTypes = entries.find((entry) => entry.name === "[Content_Types].xml");
  if (!contentTypes) return false;
  const xml = await readZipText(reader, contentTypes);
  if (xml === null || MACRO_CONTENT_TYPE.test(xml)) return false;
  return xml.includes(`ContentType="${OFFICE_MAIN_TYPES[type]}"`);
}

/** True when the file's contents are a real file of `type` without macros or encryption. */
export async function contentMatchesType(reader: RangedReader, type: UploadTypeName): Promise<boolean> {
  switch (type) {
    case "pdf":
      return startsWith(await head(reader, 5), PDF_START);
    case "png": {
      const bytes = await head(reader, 16);
      return startsWith(bytes, PNG_SIGNATURE) && new TextDecoder().decode(bytes.subarray(12, 16)) === "IHDR";
    }
    case "jpg":
      return startsWith(await head(reader, 3), JPEG_START);
    case "txt":
    case "csv":
      return isText(reader);
    case "docx":
    case "xlsx":
    case "pptx":
      return isOffice(reader, type);
  }
}
