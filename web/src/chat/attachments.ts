import { LIMITS } from "./chat-request";
import type { Attachment } from "./conversation";

/** A confirmed upload as the upload dialog hands it over: its stored record and what of it a question carries. */
export interface UploadedAttachment {
  upload: Readonly<Record<string, unknown>>;
  fileName: string;
  content: Attachment["content"] | null;
}

/** The stored upload's fields the preview reads, or null when the record lacks them. */
export function uploadPreviewOf(upload: Readonly<Record<string, unknown>>) {
  const { file_name, size_bytes, sha256, storage_path } = upload;
  if (typeof file_name !== "string" || typeof sha256 !== "string" || typeof storage_path !== "string") return null;
  if (typeof size_bytes !== "number" || !Number.isSafeInteger(size_bytes)) return null;
  return { fileName: file_name, sizeBytes: size_bytes, sha256, storagePath: storage_path };
}

/** The attachment for an upload, or null when the chat cannot send it (no record id, nothing readable, too long). */
export function attachmentOf(file: UploadedAttachment): Attachment | null {
  const id = file.upload.id;
  const { content } = file;
  if (typeof id !== "string" || id === "" || content === null) return null;
  if (content.kind === "document" && content.text.length > LIMITS.documentTextChars) return null;
  return { uploadId: id, name: file.fileName.slice(0, 255) || id, content, upload: file.upload };
}
