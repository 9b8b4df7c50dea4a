import type { ServerClient } from "../server/server-client";

export const HISTORY_PAGE = 50;

export interface PromptEntry {
  id: string;
  prompt: string;
  createdAt: string;
}

export interface UploadEntry {
  id: string;
  fileName: string;
  sizeBytes: number;
  sha256: string;
  storagePath: string;
  reason: string;
  description: string;
  createdAt: string;
}

export interface HistoryPage<T> {
  entries: T[];
  /** Whether a further page may hold more. */
  more: boolean;
}

type Reader = Pick<ServerClient, "readRange">;

const NEWEST_FIRST = [
  { column: "created_at", ascending: false },
  { column: "id", ascending: false },
] as const;

const isText = (value: unknown): value is string => typeof value === "string";
const searchOf = (columns: string[], text: string) => (text.trim() === "" ? undefined : { columns, text: text.trim() });

async function readHistoryPage<T>(
  client: Reader,
  table: string,
  columns: string,
  filters: { column: string; operator: string; value: unknown }[],
  search: { columns: string[]; text: string } | undefined,
  page: number,
  read: (row: Record<string, unknown>) => T | null,
): Promise<HistoryPage<T>> {
  const from = page * HISTORY_PAGE;
  const rows = await client.readRange(
    { table, columns, order: NEWEST_FIRST, uniqueKey: "id", filters, search },
    from,
    from + HISTORY_PAGE - 1,
  );
  const entries = rows
    .map((row) => (typeof row === "object" && row !== null ? read(row as Record<string, unknown>) : null))
    .filter((entry): entry is T => entry !== null);
  return { entries, more: rows.length === HISTORY_PAGE };
}

/** A page of the user's own prompts, newest first, holding `search` when it is not blank. */
export function readPrompts(client: Reader, userId: string, page: number, search: string): Promise<HistoryPage<PromptEntry>> {
  return readHistoryPage(
    client,
    "prompt_log",
    "id,prompt,created_at",
    [{ column: "user_id", operator: "eq", value: userId }],
    searchOf(["prompt"], search),
    page,
    ({ id, prompt, created_at }) =>
      isText(id) && isText(prompt) && isText(created_at) ? { id, prompt, createdAt: created_at } : null,
  );
}

/** A page of the user's own stored uploads, newest first; the search looks at file name, reason and description. */
export function readUploads(client: Reader, userId: string, page: number, search: string): Promise<HistoryPage<UploadEntry>> {
  return readHistoryPage(
    client,
    "upload_log",
    "id,file_name,size_bytes,sha256,storage_path,reason,description,created_at",
    [
      { column: "user_id", operator: "eq", value: userId },
      { column: "status", operator: "eq", value: "confirmed" },
    ],
    searchOf(["file_name", "reason", "description"], search),
    page,
    (row) => {
      const { id, file_name, size_bytes, sha256, storage_path, reason, description, created_at } = row;
      if (!isText(id) || !isText(file_name) || !isText(sha256) || !isText(storage_path) || !isText(created_at)) return null;
      if (typeof size_bytes !== "number" || !Number.isSafeInteger(size_bytes) || size_bytes < 0) return null;
      return {
        id,
        fileName: file_name,
        sizeBytes: size_bytes,
        sha256,
        storagePath: storage_path,
        reason: isText(reason) ? reason : "",
        description: isText(description) ? description : "",
        createdAt: created_at,
      };
    },
  );
}

/** India Standard Time, in which the company server counts its days too. */
const DAY = new Intl.DateTimeFormat("en-IN", { timeZone: "Asia/Kolkata", day: "numeric", month: "long", year: "numeric" });
const DAY_KEY = new Intl.DateTimeFormat("en-CA", { timeZone: "Asia/Kolkata", year: "numeric", month: "2-digit", day: "2-digit" });

export interface PromptDay {
  /** The day as YYYY-MM-DD. */
  day: string;
  label: string;
  prompts: PromptEntry[];
}

/** Prompts (newest first) grouped by their calendar day in India, keeping their order. */
export function groupByDay(prompts: readonly PromptEntry[]): PromptDay[] {
  const days: PromptDay[] = [];
  for (const prompt of prompts) {
    const at = new Date(prompt.createdAt);
    const day = DAY_KEY.format(at);
    const last = days[days.length - 1];
    if (last && last.day === day) last.prompts.push(prompt);
    else days.push({ day, label: DAY.format(at), prompts: [prompt] });
  }
  return days;
}
