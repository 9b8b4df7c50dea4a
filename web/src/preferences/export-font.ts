import { readStoredText, writeStoredText } from "../lib/local-store";
import { sha256Hex } from "../lib/sha256";

export const DEFAULT_EXPORT_FONT = "Calibri";
const KEY_PREFIX = "cva.exportFont.v2.";

/** The storage key of a user's font for created files; the user id is not kept in the clear. */
export async function exportFontKey(userId: string): Promise<string> {
  const digest = await sha256Hex(new TextEncoder().encode(`cva-export-font|${userId}`));
  return KEY_PREFIX + digest.slice(0, 32);
}

/** The user's font for created files, one of `fonts`; the default without a user or a valid stored choice. */
export async function readExportFont(userId: string | null, fonts: readonly string[]): Promise<string> {
  if (!userId) return DEFAULT_EXPORT_FONT;
  const stored = readStoredText(await exportFontKey(userId));
  return stored !== null && fonts.includes(stored) ? stored : DEFAULT_EXPORT_FONT;
}

/** Stores the user's font; without a signed-in user nothing is stored. */
export async function storeExportFont(userId: string | null, font: string): Promise<void> {
  if (userId) writeStoredText(await exportFontKey(userId), font);
}
