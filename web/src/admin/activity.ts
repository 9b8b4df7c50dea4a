import type { TableRead } from "../server/paged-read";

// The Activity & Audit tabs: which records each shows, how a row reads, searching and paging them, and the
// limits of each export format.

export const ROWS_PER_SCREEN = 100;
export const MAX_SEARCH_LENGTH = 100;
export const MAX_FILTER_BYTES = 4_096;

export const LOGIN_RESULTS: Record<string, string> = {
  login_ok: "Signed in",
  login_failed: "Wrong password",
  locked: "Account locked",
  refused: "Sign-in refused",
  logout: "Signed out",
  forced_logout: "Signed out by an Administrator",
  timeout: "Session timed out",
  recovery: "Recovery code used",
};

type Row = Record<string, unknown>;
const text = (value: unknown) => (value === null || value === undefined ? "" : typeof value === "object" ? JSON.stringify(value) : String(value));

/** A user's name for an id; the id itself for a user no longer listed. */
export type NameOf = (userId: unknown) => string;

export interface ActivityTab {
  name: string;
  label: string;
  read: TableRead;
  headings: string[];
  cells(row: Row, nameOf: NameOf): string[];
}

const byTime = (table: string, columns: string, filters: TableRead["filters"] = []): TableRead =>
  ({ table, columns, order: [{ column: "created_at", ascending: false }], uniqueKey: "id", filters });

/** The tab's read narrowed to a time range (either end may be open). */
export function readBetween(tab: ActivityTab, after: string | null, before: string | null): TableRead {
  const range = [
    ...(after ? [{ column: "created_at", operator: "gte", value: after }] : []),
    ...(before ? [{ column: "created_at", operator: "lt", value: before }] : []),
  ];
  return { ...tab.read, filters: [...(tab.read.filters ?? []), ...range] };
}

const prompt = (row: Row, nameOf: NameOf) => [text(row.created_at), nameOf(row.user_id), text(row.domain_id), text(row.prompt), text(row.decision), text(row.stage), text(row.model), text(row.status)];
const PROMPT_COLUMNS = "id,created_at,user_id,domain_id,prompt,decision,stage,model,status";
const PROMPT_HEADINGS = ["Time", "User", "Domain", "Question", "Decision", "Stage", "Model", "Status"];

export const ACTIVITY_TABS: readonly ActivityTab[] = [
  {
    name: "logins", label: "Logins", read: byTime("login_events", "id,created_at,username,device_id,event"),
    headings: ["Time", "User", "PC", "Result"],
    cells: (r) => [text(r.created_at), text(r.username), text(r.device_id), LOGIN_RESULTS[text(r.event)] ?? text(r.event)],
  },
  { name: "prompts", label: "Prompts", read: byTime("prompt_log", PROMPT_COLUMNS, [{ column: "decision", operator: "eq", value: "allowed" }]), headings: PROMPT_HEADINGS, cells: prompt },
  {
    name: "uploads", label: "Uploads", read: byTime("upload_log", "id,created_at,user_id,file_name,mime_type,size_bytes,sha256,storage_path,status,reason"),
    headings: ["Time", "User", "File", "Type", "Bytes", "Status", "Reason"],
    cells: (r, nameOf) => [text(r.created_at), nameOf(r.user_id), text(r.file_name), text(r.mime_type), text(r.size_bytes), text(r.status), text(r.reason)],
  },
  {
    name: "exports", label: "Exports", read: byTime("export_log", "id,created_at,user_id,export_type,file_name,sha256"),
    headings: ["Time", "User", "Kind", "File", "SHA-256"],
    cells: (r, nameOf) => [text(r.created_at), nameOf(r.user_id), text(r.export_type), text(r.file_name), text(r.sha256)],
  },
  { name: "blocked", label: "Blocked", read: byTime("prompt_log", PROMPT_COLUMNS, [{ column: "decision", operator: "neq", value: "allowed" }]), headings: PROMPT_HEADINGS, cells: prompt },
  {
    name: "admin", label: "Admin actions", read: byTime("admin_audit", "id,created_at,actor_id,action,target_table,target_id,reason,detail"),
    headings: ["Time", "Administrator", "Action", "Target", "Reason", "Detail"],
    cells: (r, nameOf) => [text(r.created_at), nameOf(r.actor_id), text(r.action), [r.target_table, r.target_id].filter(Boolean).map(text).join(" "), text(r.reason), text(r.detail)],
  },
  {
    name: "deletions", label: "Deletions", read: byTime("deletion_log", "id,created_at,actor_id,table_name,filter,reason,deleted,held"),
    headings: ["Time", "Administrator", "Records", "Filter", "Reason", "Deleted", "Held"],
    cells: (r, nameOf) => [text(r.created_at), nameOf(r.actor_id), text(r.table_name), text(r.filter), text(r.reason), text(r.deleted), text(r.held)],
  },
];

/** The rows whose cells hold the search text, ignoring case; the search is cut to its longest length. */
export function searchRows<T>(rows: readonly T[], search: string, cellsOf: (row: T) => readonly string[]): T[] {
  const needle = search.slice(0, MAX_SEARCH_LENGTH).trim().toLowerCase();
  return needle === "" ? [...rows] : rows.filter((row) => cellsOf(row).some((cell) => cell.toLowerCase().includes(needle)));
}

export const screenCount = (rows: number) => Math.max(1, Math.ceil(rows / ROWS_PER_SCREEN));
export const screenRows = <T>(rows: readonly T[], screen: number) => rows.slice(screen * ROWS_PER_SCREEN, (screen + 1) * ROWS_PER_SCREEN);

export type ExportFormat = "xlsx" | "pdf" | "csv";
export const EXPORT_LIMITS: Record<ExportFormat, { rows: number; cellChars: number | null }> = {
  xlsx: { rows: 50_000, cellChars: 20_000 },
  pdf: { rows: 5_000, cellChars: 1_000 },
  csv: { rows: 200_000, cellChars: null },
};
export const TOO_MANY_ROWS = "Too many rows for this format. Narrow the date range or the filters.";
const SHORTENED = " … [shortened]";

/** A cell cut to the format's length, ending in the shortening mark so that the cut shows. */
export function cutCell(cell: string, max: number | null): string {
  const chars = [...cell];
  if (max === null || chars.length <= max) return cell;
  return chars.slice(0, max - [...SHORTENED].length).join("") + SHORTENED;
}

/** The rows as a format takes them, or null when there are too many for it. */
export function exportRows(rows: readonly string[][], format: ExportFormat): string[][] | null {
  const { rows: maxRows, cellChars } = EXPORT_LIMITS[format];
  if (rows.length > maxRows) return null;
  return rows.map((cells) => cells.map((cell) => cutCell(cell, cellChars)));
}

// A spreadsheet reads a cell beginning with one of these as a formula; a leading apostrophe keeps it text.
const FORMULA_START = /^[=+\-@\t\r]/;

export function csvCell(cell: string): string {
  const safe = FORMULA_START.test(cell) ? `'${cell}` : cell;
  return /[",\r\n]/.test(safe) || safe !== safe.trim() ? `"${safe.replace(/"/g, '""')}"` : safe;
}

/** The table as CSV: a header line, CRLF line ends, a byte-order mark so spreadsheets read it as UTF-8. */
export function csvText(headings: readonly string[], rows: readonly string[][]): string {
  return `\uFEFF${[headings, ...rows].map((cells) => cells.map(csvCell).join(",")).join("\r\n")}\r\n`;
}
