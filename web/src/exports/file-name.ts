import { EXPORT_NAME_FALLBACK } from "./export-texts";
import { removeControls } from "./export-text";

const MAX_FILE_NAME = 120;
const DEVICE_NAME = /^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])$/i;

/** The proposed name of an exported file: the title made safe, the date and the extension. */
export function exportFileName(title: string, date: string, extension: string): string {
  let name = removeControls(title)
    .replace(/\s*:\s*/g, " - ")
    .replace(/[\\/|]/g, "-")
    .replace(/"/g, "'")
    .replace(/[<>*?]/g, "")
    .replace(/\s+/g, " ")
    .trim()
    .replace(/[. ]+$/, "");
  if (!/[\p{L}\p{N}]/u.test(name)) name = EXPORT_NAME_FALLBACK;
  const suffix = ` ${date}.${extension}`;
  const room = MAX_FILE_NAME - Array.from(suffix).length;
  const kept = Array.from(name).slice(0, Math.max(room, 0)).join("");
  let full = `${kept.replace(/[. ]+$/, "") || EXPORT_NAME_FALLBACK}${suffix}`;
  const dot = full.indexOf(".");
  const stem = dot === -1 ? full : full.slice(0, dot);
  if (DEVICE_NAME.test(stem)) full = `${stem}_${full.slice(stem.length)}`;
  return full;
}
