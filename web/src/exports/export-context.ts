// The stamp, logo and font every file of one export carries, made once from the answer, branding and profile.
import { fromBase64 } from "../lib/base64url";
import { DEFAULT_APP_NAME, LOGO_LEFT_OUT, NOTICE } from "./export-texts";
import { cleanAnswerText, collapseWhitespace, cutTo, oneLine } from "./export-text";

export type FontKind = "sans" | "serif" | "mono";

export const FONT_FAMILIES: Readonly<Record<string, FontKind>> = {
  Calibri: "sans",
  Arial: "sans",
  "Times New Roman": "serif",
  Cambria: "serif",
  Georgia: "serif",
  Garamond: "serif",
  "Book Antiqua": "serif",
  Verdana: "sans",
  Tahoma: "sans",
  "Segoe UI": "sans",
  "Century Gothic": "sans",
  "Courier New": "mono",
};
const DEFAULT_FONT = "Calibri";

export const COLOURS = {
  heading: "0B3A5B",
  text: "0F172A",
  muted: "475569",
  accent: "0369A1",
  headerFill: "E0F2FE",
  border: "CBD5E1",
  codeFill: "F1F5F9",
} as const;

export interface ExportContextInput {
  answerText: string;
  title?: string | null;
  companyName?: string | null;
  domainName?: string | null;
  userDisplayName?: string | null;
  /** A date as DD-MM-YYYY; today in India Standard Time when absent or not a real date. */
  date?: string | null;
  appName?: string | null;
  logoDataUrl?: string | null;
  font?: string | null;
}

export interface ExportLogo {
  bytes: Uint8Array;
  width: number;
  height: number;
}

export interface ExportStamp {
  companyName: string;
  domainName: string;
  userDisplayName: string;
  dateIst: string;
  appName: string;
  notice: string;
}

export interface ExportContext {
  title: string;
  answerText: string;
  stamp: ExportStamp;
  logo: ExportLogo | null;
  font: { family: string; kind: FontKind };
  /** User and date. */
  userLine: string;
  /** Company, domain, user and date. */
  fullLine: string;
  /** The full line and the notice. */
  footerLine: string;
}

const FALLBACK_FONTS = ["Calibri", "Carlito", "Arial", "sans-serif"];

/** The chosen font, then fonts that stand in for it where it is not installed (pictures name them all). */
export function fontStack(context: Pick<ExportContext, "font">): string {
  return [context.font.family, ...FALLBACK_FONTS.filter((font) => font !== context.font.family)].join(", ");
}

const STAMP_PART_LENGTH = 80;
const TITLE_LENGTH = 200;
const IST_OFFSET_MS = 330 * 60_000;
const SEPARATOR = " • ";

export function makeExportContext(input: ExportContextInput, now: Date = new Date()): {
  context: ExportContext;
  warnings: string[];
} {
  const warnings: string[] = [];
  const part = (value: string | null | undefined) => cutTo(collapseWhitespace(value ?? ""), STAMP_PART_LENGTH).trim();
  const appName = collapseWhitespace(input.appName ?? "") || DEFAULT_APP_NAME;
  const stamp: ExportStamp = {
    companyName: part(input.companyName),
    domainName: part(input.domainName),
    userDisplayName: part(input.userDisplayName),
    dateIst: isCalendarDate(input.date) ? input.date : istDate(now),
    appName,
    notice: NOTICE,
  };
  let logo: ExportLogo | null = null;
  if (input.logoDataUrl) {
    logo = readPngLogo(input.logoDataUrl);
    if (!logo) warnings.push(LOGO_LEFT_OUT);
  }
  const family = input.font && Object.hasOwn(FONT_FAMILIES, input.font) ? input.font : DEFAULT_FONT;
  const joined = (...parts: string[]) => parts.filter((value) => value !== "").join(SEPARATOR);
  const fullLine = joined(stamp.companyName, stamp.domainName, stamp.userDisplayName, stamp.dateIst);
  return {
    context: {
      title: oneLine(input.title ?? "", TITLE_LENGTH),
      answerText: cleanAnswerText(input.answerText),
      stamp,
      logo,
      font: { family, kind: FONT_FAMILIES[family] },
      userLine: joined(stamp.userDisplayName, stamp.dateIst),
      fullLine,
      footerLine: joined(fullLine, NOTICE),
    },
    warnings,
  };
}

function isCalendarDate(value: string | null | undefined): value is string {
  const match = /^(\d{2})-(\d{2})-(\d{4})$/.exec(value ?? "");
  if (!match) return false;
  const [day, month, year] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

/** The calendar day at UTC+05:30 as DD-MM-YYYY. */
export function istDate(now: Date): string {
  const ist = new Date(now.getTime() + IST_OFFSET_MS);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(ist.getUTCDate())}-${two(ist.getUTCMonth() + 1)}-${String(ist.getUTCFullYear()).padStart(4, "0")}`;
}

const PNG_DATA_PREFIX = "data:image/png;base64,";
const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const MIN_PNG_BYTES = 33;
const MAX_PNG_BYTES = 2_097_152;
const MAX_LOGO_EDGE = 10_000;

/** The logo's bytes and size when it is a PNG data address within the limits, else null. */
export function readPngLogo(dataUrl: string): ExportLogo | null {
  if (!dataUrl.startsWith(PNG_DATA_PREFIX)) return null;
  const body = dataUrl.slice(PNG_DATA_PREFIX.length);
  // Checked on the text first, so an oversized logo is never decoded.
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(body) || body.length > Math.ceil(MAX_PNG_BYTES / 3) * 4) return null;
  let bytes: Uint8Array;
  try {
    bytes = fromBase64(body);
  } catch {
    return null;
  }
  if (bytes.length < MIN_PNG_BYTES || bytes.length > MAX_PNG_BYTES) return null;
  if (PNG_SIGNATURE.some((byte, index) => bytes[index] !== byte)) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const chunkType = String.fromCharCode(...bytes.subarray(12, 16));
  if (view.getUint32(8) !== 13 || chunkType !== "IHDR") return null;
  const width = view.getUint32(16);
  const height = view.getUint32(20);
  if (width < 1 || width > MAX_LOGO_EDGE || height < 1 || height > MAX_LOGO_EDGE) return null;
  return { bytes, width, height };
}
