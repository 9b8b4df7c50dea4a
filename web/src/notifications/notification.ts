/** A row of the administrators' notifications. */
export interface Notification {
  id: number;
  type: string;
  title: string;
  body: string | null;
  refTable: string | null;
  refId: string | null;
  createdAt: string;
  readAt: string | null;
}

export const NOTIFICATION_COLUMNS = "id,type,title,body,ref_table,ref_id,created_at,read_at";

const TYPE = /^[a-z][a-z0-9_]{1,39}$/;
const MAX_TITLE = 200;
const MAX_BODY = 2_000;

const textOrNull = (value: unknown): value is string | null => value === null || typeof value === "string";

/** The row as the page shows it, or null when it does not have the shape the server promises. */
export function readNotification(row: unknown): Notification | null {
  if (typeof row !== "object" || row === null) return null;
  const r = row as Record<string, unknown>;
  const { id, type, title, body, ref_table, ref_id, created_at, read_at } = r;
  if (typeof id !== "number" || !Number.isSafeInteger(id) || id < 1) return null;
  if (typeof type !== "string" || !TYPE.test(type)) return null;
  if (typeof title !== "string" || title.length < 1 || title.length > MAX_TITLE) return null;
  if (!textOrNull(body) || (body !== null && body.length > MAX_BODY)) return null;
  if (!textOrNull(ref_table) || !textOrNull(ref_id) || !textOrNull(read_at)) return null;
  if (typeof created_at !== "string" || Number.isNaN(Date.parse(created_at))) return null;
  return { id, type, title, body, refTable: ref_table, refId: ref_id, createdAt: created_at, readAt: read_at };
}
