import { CHECK_MESSAGES } from "./texts";
import { allowedEntries, extensionOf, REFUSED_EXTENSIONS, typeOfExtension, type UploadTypeEntry } from "./upload-types";

const MIB = 1_048_576;

/** What the company allows, from its session policy. */
export interface UploadPolicy {
  allowedTypes: readonly string[];
  /** Whole megabytes of 1,048,576 bytes, 1 to 1,024. */
  uploadMaxMb: number;
}

export type NameCheck = { ok: true; entry: UploadTypeEntry } | { ok: false; message: string };

/** A size in megabytes as the user reads it: in "GB" when it is a whole number of 1,024 MB. */
export function megabytesText(megabytes: number): string {
  return megabytes % 1024 === 0 ? `${megabytes / 1024} GB` : `${megabytes} MB`;
}

/** A size in bytes, in megabytes with at most one decimal. */
export function bytesText(bytes: number): string {
  const megabytes = bytes / MIB;
  return Number.isInteger(megabytes) ? megabytesText(megabytes) : `${Math.floor(megabytes * 10) / 10} MB`;
}

/** The checks that need no file contents, in their order: refused extension, type, empty, size. */
export function checkNameAndSize(fileName: string, sizeBytes: number, policy: UploadPolicy): NameCheck {
  const extension = extensionOf(fileName);
  if (REFUSED_EXTENSIONS.has(extension)) return { ok: false, message: CHECK_MESSAGES.refused };
  const allowed = allowedEntries(policy.allowedTypes);
  const entry = typeOfExtension(extension);
  if (!entry || !allowed.includes(entry)) {
    if (allowed.length === 0) return { ok: false, message: CHECK_MESSAGES.noTypeAllowed };
    return { ok: false, message: CHECK_MESSAGES.typeNotAllowed(allowed.map((e) => e.label)) };
  }
  if (sizeBytes === 0) return { ok: false, message: CHECK_MESSAGES.empty };
  if (sizeBytes > policy.uploadMaxMb * MIB) {
    return { ok: false, message: CHECK_MESSAGES.tooLarge(megabytesText(policy.uploadMaxMb)) };
  }
  return { ok: true, entry };
}
