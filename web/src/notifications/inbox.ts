import { AppError } from "../host/app-error";
import type { ServerClient } from "../server/server-client";
import { NOTIFICATION_COLUMNS, readNotification, type Notification } from "./notification";

export const INBOX_PAGE = 50;
const MARK_BATCH = 1_000;
const MARK_ALL_LIMIT = 10_000;
const UNREAD = { column: "read_at", operator: "is", value: null } as const;

type Inbox = Pick<ServerClient, "readRange" | "countRows" | "callProcedure">;

/** One page of the inbox, newest first; rows the page cannot read are left out. */
export async function readInboxPage(client: Inbox, page: number): Promise<{ notifications: Notification[]; more: boolean }> {
  const from = page * INBOX_PAGE;
  const rows = await client.readRange(
    {
      table: "notifications",
      columns: NOTIFICATION_COLUMNS,
      order: [{ column: "created_at", ascending: false }, { column: "id", ascending: false }],
      uniqueKey: "id",
    },
    from,
    from + INBOX_PAGE - 1,
  );
  const notifications = rows.map(readNotification).filter((row): row is Notification => row !== null);
  return { notifications, more: rows.length === INBOX_PAGE };
}

/** How many notifications nobody has read yet; null when the server cannot tell, so no count is shown. */
export async function countUnread(client: Inbox): Promise<number | null> {
  try {
    return await client.countRows("notifications", [UNREAD]);
  } catch {
    return null;
  }
}

/** Marks these notifications read; how many the server marked. A failure is "INTERNAL". */
export async function markRead(client: Inbox, ids: readonly number[]): Promise<number> {
  if (ids.length === 0) return 0;
  let marked: unknown;
  try {
    marked = await client.callProcedure("mark_notifications_read", { p_ids: ids });
  } catch {
    throw new AppError("INTERNAL");
  }
  if (typeof marked !== "number") throw new AppError("INTERNAL");
  return marked;
}

/** Marks every unread notification read, in id order and batches of 1,000, at most 10,000; how many it marked. */
export async function markAllRead(client: Inbox): Promise<number> {
  let marked = 0;
  let after = 0;
  for (let seen = 0; seen < MARK_ALL_LIMIT; seen += MARK_BATCH) {
    let rows: unknown[];
    try {
      rows = await client.readRange(
        {
          table: "notifications",
          columns: "id",
          order: [{ column: "id", ascending: true }],
          uniqueKey: "id",
          filters: [UNREAD, { column: "id", operator: "gt", value: after }],
        },
        0,
        MARK_BATCH - 1,
      );
    } catch {
      throw new AppError("INTERNAL");
    }
    const ids = rows.map((row) => (row as { id?: unknown }).id).filter((id): id is number => typeof id === "number");
    if (ids.length === 0) break;
    marked += await markRead(client, ids);
    after = ids[ids.length - 1]!;
    if (rows.length < MARK_BATCH) break;
  }
  return marked;
}
