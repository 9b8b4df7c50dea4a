import { errorCode } from "../host/app-error";
import type { ProgressHandler, UploadPick } from "../host/commands";
import { createUploadReader, type RangedReader } from "../host/ranged-reader";
import { contentMatchesType } from "./content-check";
import { checkNameAndSize, type UploadPolicy } from "./local-check";
import { CHECK_MESSAGES } from "./texts";
import type { UploadTypeEntry } from "./upload-types";

const SHA256_HEX = /^[0-9a-f]{64}$/;

/** The host's upload commands that the check uses. */
export interface UploadHost {
  uploadHash(handle: string, onProgress: ProgressHandler): Promise<string>;
  uploadCancel(handle: string): Promise<void>;
  uploadRelease(handle: string): Promise<void>;
  reader(handle: string, sizeBytes: number): RangedReader;
}

/** A picked file that passed every local check; its host handle stays open until it is released. */
export interface CheckedFile {
  handle: string;
  fileName: string;
  sizeBytes: number;
  entry: UploadTypeEntry;
  sha256: string;
  reader: RangedReader;
}

export type FileCheck = { ok: true; file: CheckedFile } | { ok: false; message: string };

export const hostUploads = (commands: Omit<UploadHost, "reader">): UploadHost => ({
  ...commands,
  reader: createUploadReader,
});

/**
 * The local checks of a picked file, in order: name and size, contents, then the fingerprint through the host.
 * Aborting `signal` stops the hash. On any failure the host handle is released.
 */
export async function checkPickedFile(
  pick: UploadPick,
  policy: UploadPolicy,
  host: UploadHost,
  onHashProgress: ProgressHandler,
  signal: AbortSignal,
): Promise<FileCheck> {
  const { handle, fileName, sizeBytes } = pick;
  const refuse = (message: string): FileCheck => {
    if (handle !== null) void host.uploadRelease(handle).catch(() => {});
    return { ok: false, message };
  };
  const named = checkNameAndSize(fileName, sizeBytes, policy);
  if (!named.ok) return refuse(named.message);
  // The host refuses what it cannot offer (a folder, a file it cannot open) without a handle.
  if (handle === null) return refuse(CHECK_MESSAGES.hashFailed);
  const reader = host.reader(handle, sizeBytes);
  try {
    if (!(await contentMatchesType(reader, named.entry.type))) return refuse(CHECK_MESSAGES.notReal(named.entry.label));
  } catch {
    return refuse(CHECK_MESSAGES.hashFailed);
  }
  const cancel = () => void host.uploadCancel(handle).catch(() => {});
  if (signal.aborted) return refuse(CHECK_MESSAGES.hashCancelled);
  signal.addEventListener("abort", cancel, { once: true });
  try {
    const sha256 = await host.uploadHash(handle, onHashProgress);
    if (!SHA256_HEX.test(sha256)) return refuse(CHECK_MESSAGES.hashFailed);
    return { ok: true, file: { handle, fileName, sizeBytes, entry: named.entry, sha256, reader } };
  } catch (failure) {
    return refuse(errorCode(failure) === "CANCELLED" ? CHECK_MESSAGES.hashCancelled : CHECK_MESSAGES.hashFailed);
  } finally {
    signal.removeEventListener("abort", cancel);
  }
}
