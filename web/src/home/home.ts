import type { ServerClient } from "../server/server-client";

export interface UsageToday {
  usedTokens: number;
  limitTokens: number;
  tokensLeft: number;
}

export interface AdminNotice {
  id: string;
  title: string;
  body: string;
  createdAt: string;
}

const MAX_NOTICES = 20;
const count = (value: unknown): value is number => typeof value === "number" && Number.isSafeInteger(value) && value >= 0;
const isText = (value: unknown): value is string => typeof value === "string";

/** Today's tokens of the user as the server counts them; null when the answer cannot be read. */
export async function readUsageToday(client: Pick<ServerClient, "callProcedure">): Promise<UsageToday | null> {
  const answer = await client.callProcedure("my_usage_today");
  if (typeof answer !== "object" || answer === null) return null;
  const { used_tokens, limit_tokens, tokens_left } = answer as Record<string, unknown>;
  if (!count(used_tokens) || !count(limit_tokens) || !count(tokens_left)) return null;
  return { usedTokens: used_tokens, limitTokens: limit_tokens, tokensLeft: tokens_left };
}

/**
 * The notices shown to this user now: not ended, not expired, for everyone or for the user's department. The
 * server already keeps other notices from users; administrators read them all, so the same test applies here.
 */
export function currentNotices(rows: readonly unknown[], domainId: string | null, now: number): AdminNotice[] {
  const notices: AdminNotice[] = [];
  for (const row of rows) {
    if (typeof row !== "object" || row === null) continue;
    const { id, title, body, domain_id, created_at, expires_at, ended_at } = row as Record<string, unknown>;
    if (!isText(id) || !isText(title) || !isText(body) || !isText(created_at)) continue;
    if (ended_at !== null) continue;
    if (expires_at !== null && !(isText(expires_at) && Date.parse(expires_at) > now)) continue;
    if (domain_id !== null && domain_id !== domainId) continue;
    notices.push({ id, title, body, createdAt: created_at });
  }
  return notices;
}

export async function readNotices(
  client: Pick<ServerClient, "readRange">,
  domainId: string | null,
  now: number = Date.now(),
): Promise<AdminNotice[]> {
  const rows = await client.readRange(
    {
      table: "notices",
      columns: "id,title,body,domain_id,created_at,expires_at,ended_at",
      order: [{ column: "created_at", ascending: false }],
      uniqueKey: "id",
      filters: [{ column: "ended_at", operator: "is", value: null }],
    },
    0,
    MAX_NOTICES - 1,
  );
  return currentNotices(rows, domainId, now);
}
