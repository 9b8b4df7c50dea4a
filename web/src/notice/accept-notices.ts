import type { ServerClient } from "../server/server-client";

export interface PendingNotices {
  needsNotice: boolean;
  needsEula: boolean;
}

/** Records on the user's own profile that the pending notices were accepted now; a refused write is "INTERNAL". */
export async function acceptNotices(
  client: Pick<ServerClient, "updateRows">,
  userId: string,
  pending: PendingNotices,
  now: Date = new Date(),
): Promise<void> {
  const at = now.toISOString();
  const fields: Record<string, string> = {};
  if (pending.needsNotice) fields.notice_accepted_at = at;
  if (pending.needsEula) fields.eula_accepted_at = at;
  if (Object.keys(fields).length > 0) await client.updateRows("profiles", "id", userId, fields);
}
