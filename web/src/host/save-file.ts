import { AppError, errorCode } from "./app-error";
import { saveFile, showInFolder } from "./commands";
import { toBase64Url } from "../lib/base64url";
import { sha256Hex } from "../lib/sha256";

export const MAX_SAVED_FILE_BYTES = 104_857_600;
// A multiple of 3, so the encoded pieces join into one valid text.
const ENCODE_PIECE_BYTES = 98_304;
const MAX_FILE_NAME_LENGTH = 255;

export const FILE_SIZE_MESSAGE = "This file cannot be saved: it is empty or larger than 100 MB.";
const SAVE_IO_MESSAGE = "The file could not be saved there. Please choose another folder and try again.";
const SAVE_FAILED_MESSAGE = "The file could not be saved. Please try again.";
const REVEAL_FAILED_MESSAGE = "The folder could not be opened. The file is saved in the folder you chose.";

export interface SavedFile {
  path: string;
  fileName: string;
  sha256: string;
}

/** Asks the user where to save the bytes and writes them there; null when the user cancelled. */
export async function saveGeneratedFile(
  bytes: Uint8Array,
  suggestedName: string,
  filterName: string,
  extension: string,
): Promise<SavedFile | null> {
  if (bytes.length === 0 || bytes.length > MAX_SAVED_FILE_BYTES) {
    throw new AppError("FILE_SIZE", FILE_SIZE_MESSAGE);
  }
  let sha256: string;
  let path: string | null;
  try {
    // The digest and the encoding can fail too (a platform digest that rejects, memory for a large text).
    sha256 = await sha256Hex(bytes);
    path = await saveFile(suggestedName, encodeForSave(bytes), filterName, extensionsFor(extension));
  } catch (failure) {
    throw saveFailure(failure);
  }
  if (path === null) return null;
  return { path, fileName: savedFileName(path, suggestedName), sha256 };
}

/** A failed save as the user is told of it: the folder was unusable, or the save failed otherwise. */
export function saveFailure(failure: unknown): AppError {
  const code = errorCode(failure);
  return new AppError(code, code === "IO" ? SAVE_IO_MESSAGE : SAVE_FAILED_MESSAGE);
}

export async function revealSavedFile(path: string): Promise<void> {
  try {
    await showInFolder(path);
  } catch (failure) {
    throw new AppError(errorCode(failure), REVEAL_FAILED_MESSAGE);
  }
}

/** Base64url without padding, encoded piece by piece so no single step holds a huge binary string. */
export function encodeForSave(bytes: Uint8Array): string {
  const pieces: string[] = [];
  for (let start = 0; start < bytes.length; start += ENCODE_PIECE_BYTES) {
    pieces.push(toBase64Url(bytes.subarray(start, start + ENCODE_PIECE_BYTES)));
  }
  return pieces.join("");
}

export function extensionsFor(extension: string): string[] {
  return extension === "jpg" ? ["jpg", "jpeg"] : [extension];
}

// Control characters (C0, DEL, C1) and the characters a Windows file name cannot hold.
const UNUSABLE_NAME = /[\u0000-\u001f\u007f-\u009f\\/:*?"<>|]/;

/** The name the user gave the file, or the suggested one when the host's path does not yield a usable name. */
export function savedFileName(path: string, suggestedName: string): string {
  const lastComponent = (path.split(/[\\/]/).pop() ?? "").trim();
  const name = lastComponent === "" || UNUSABLE_NAME.test(lastComponent) ? suggestedName : lastComponent;
  return Array.from(name).slice(0, MAX_FILE_NAME_LENGTH).join("");
}
