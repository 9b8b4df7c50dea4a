import { first, reasonProblem, textProblem, wholeProblem, type Problem } from "./rules";

// The rules of the records, security and appearance requests, checked before they are sent.

export const UPLOAD_TYPES = ["pdf", "docx", "xlsx", "pptx", "txt", "csv", "png", "jpg"] as const;

export interface SecuritySettings {
  lockoutThreshold: number | null;
  idleTimeoutMin: number | null;
  sessionMaxHours: number | null;
  allowCopy: boolean;
  uploadMaxMb: number | null;
  allowedTypes: string[];
  adminApprovedPcsOnly: boolean;
}

export function securityProblem(s: SecuritySettings): Problem {
  const types = new Set(s.allowedTypes);
  return first(
    wholeProblem(s.lockoutThreshold, 3, 20, "the lockout threshold", false),
    wholeProblem(s.sessionMaxHours, 1, 72, "the session maximum in hours", false),
    wholeProblem(s.idleTimeoutMin, 1, 1_440, "the idle time-out in minutes", false),
    s.idleTimeoutMin !== null && s.sessionMaxHours !== null && s.idleTimeoutMin > s.sessionMaxHours * 60
      ? "The idle time-out may be at most the session maximum." : null,
    wholeProblem(s.uploadMaxMb, 1, 1_024, "the upload limit in MB", false),
    s.allowedTypes.length < 1 || s.allowedTypes.length > 8 || types.size !== s.allowedTypes.length
      || ![...types].every((t) => (UPLOAD_TYPES as readonly string[]).includes(t))
      ? "Choose 1 to 8 different file types." : null,
  );
}

export const retentionProblem = (logDays: number | null, answerDays: number | null): Problem =>
  first(
    wholeProblem(logDays, 30, 36_500, "the log retention in days", false),
    wholeProblem(answerDays, 0, 3_650, "the answer retention in days", false),
  );

export const HOLD_TABLES = ["login_events", "prompt_log", "prompt_result", "upload_log", "export_log", "answer_store", "usage_daily", "notifications"] as const;
export const DELETION_TABLES = ["login_events", "prompt_log", "upload_log", "export_log", "usage_daily", "notifications", "answer_store"] as const;
export type DeletionTable = (typeof DELETION_TABLES)[number];

export interface RecordFilter {
  userId?: string;
  domainId?: string;
  after?: string;
  before?: string;
  ids?: string[];
}

const OFFSET_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:\d{2})$/;

function timesProblem(filter: RecordFilter): Problem {
  for (const [key, value] of [["after", filter.after], ["before", filter.before]] as const) {
    if (value !== undefined && (!OFFSET_TIME.test(value) || Number.isNaN(Date.parse(value)))) return `${key} must be a date and time with its offset.`;
  }
  if (filter.after !== undefined && filter.before !== undefined && Date.parse(filter.before) <= Date.parse(filter.after)) {
    return "before must be later than after";
  }
  return null;
}

export function holdProblem(tables: readonly string[], filter: RecordFilter, reason: string): Problem {
  return first(
    tables.length < 1 || tables.length > 8 || new Set(tables).size !== tables.length
      || !tables.every((t) => (HOLD_TABLES as readonly string[]).includes(t)) ? "Choose 1 to 8 different record kinds." : null,
    filter.ids !== undefined ? "filter key not for this table" : null,
    timesProblem(filter),
    reasonProblem(reason),
  );
}

export function deletionFilterProblem(table: DeletionTable, filter: RecordFilter): Problem {
  if (table === "notifications" && (filter.userId !== undefined || filter.domainId !== undefined)) return "filter key not for this table";
  if (filter.ids !== undefined && (filter.ids.length < 1 || filter.ids.length > 1_000)) return "Name 1 to 1,000 records.";
  return timesProblem(filter);
}

// The Devanagari and Telugu blocks, whole (their signs and vowel marks too).
const INDIC = (c: string) => {
  const code = c.codePointAt(0)!;
  return (code >= 0x0900 && code <= 0x097f) || (code >= 0x0c00 && code <= 0x0c7f);
};
const WINDOWS_DEVICE = /^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$/i;

export function displayNameProblem(name: string): Problem {
  const length = [...name].length;
  if (length < 2 || length > 30) return "The display name needs 2 to 30 characters.";
  if (name !== name.trim()) return "The display name may not begin or end with a space.";
  const chars = [...name];
  if (!chars.every((c) => INDIC(c) || /^[A-Za-z0-9 .\-&'()]$/.test(c))) {
    return "The display name may hold letters, digits, spaces and . - & ' ( ) only.";
  }
  if (!chars.some((c) => INDIC(c) || /^[A-Za-z0-9]$/.test(c))) return "The display name needs a letter or a digit.";
  if (WINDOWS_DEVICE.test(name.split(".")[0]!)) return "The display name may not be a name Windows keeps for devices.";
  return null;
}

export const companyNameProblem = (name: string) => textProblem(name, 1, 120, "a company name");

export const MAX_LOGO_BYTES = 2_097_152;
const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** A PNG of at most 2 MiB whose width and height are at least 512 pixels, read from its header. */
export function logoProblem(bytes: Uint8Array): Problem {
  if (bytes.length > MAX_LOGO_BYTES) return "The logo may be at most 2 MB.";
  const isPng = bytes.length >= 24 && PNG_SIGNATURE.every((b, i) => bytes[i] === b)
    && String.fromCharCode(...bytes.subarray(12, 16)) === "IHDR";
  if (!isPng) return "The logo must be a PNG image.";
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return view.getUint32(16) < 512 || view.getUint32(20) < 512 ? "The logo must be at least 512 by 512 pixels." : null;
}

export interface NewNotice {
  title: string;
  body: string;
  domainId: string | null;
  expiresAt: string | null;
}

/** The body as it is sent: line ends as LF, trimmed. */
export const noticeBody = (body: string) => body.replace(/\r\n?/g, "\n").trim();

export function noticeProblem(notice: NewNotice, now: Date): Problem {
  return first(
    textProblem(notice.title, 1, 120, "a title"),
    textProblem(noticeBody(notice.body), 1, 2_000, "the notice"),
    notice.expiresAt !== null && !(Date.parse(notice.expiresAt) > now.getTime()) ? "The end of the notice must lie in the future." : null,
  );
}

export const NOTIFICATION_TYPE = /^[a-z][a-z0-9_]{1,39}$/;
export const VERSION = /^[0-9]{1,9}\.[0-9]{1,9}\.[0-9]{1,9}$/;
