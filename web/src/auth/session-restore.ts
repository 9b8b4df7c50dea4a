import { isObject } from "../host/validate";
import type { ServerClient } from "../server/server-client";
import { loadSessionSettings } from "./session-policy";
import type { SessionSettings } from "./session-settings";
import { SIGN_IN_TIME_KEY } from "./sign-in";
import type { SignInProfile } from "./sign-in-answer";

export interface RestoreDeps {
  sessionGet(key: string): Promise<string | null>;
  now?: () => number;
}

/** A saved session the server still accepts, ready to continue without signing in again. */
export interface RestoredSession {
  profile: SignInProfile;
  needsNotice: boolean;
  needsEula: boolean;
  sessionSettings: SessionSettings;
  signedInAt: number;
}

const PROFILE_COLUMNS = "id, username, display_name, role, domain_id, notice_accepted_at, eula_accepted_at";
const ADMIN_ROLES = new Set(["admin", "backup_admin"]);
const DECIMAL_SECONDS = /^\d{1,15}$/;

/**
 * The saved session, or null when there is none to continue: no session, a user the server does not confirm,
 * no sign-in time or one at least the maximum session length ago, or a second factor not passed.
 */
export async function restoreSavedSession(client: ServerClient, deps: RestoreDeps): Promise<RestoredSession | null> {
  const userId = await client.currentUserId();
  if (!userId) return null;
  const stored = await deps.sessionGet(SIGN_IN_TIME_KEY);
  if (stored === null || !DECIMAL_SECONDS.test(stored)) return null;
  const signedInAt = Number(stored);
  const sessionSettings = await loadSessionSettings(client);
  const now = (deps.now ?? Date.now)() / 1000;
  if (now - signedInAt >= sessionSettings.sessionMaxHours * 3_600) return null;
  if (!(await client.secondFactorPassed())) return null;
  const row = await client.readRow("profiles", PROFILE_COLUMNS, "id", userId);
  const profile = readProfileRow(row);
  if (!profile || !isObject(row)) return null;
  return {
    profile,
    needsNotice: row.notice_accepted_at === null,
    needsEula: ADMIN_ROLES.has(profile.role) && row.eula_accepted_at === null,
    sessionSettings,
    signedInAt,
  };
}

function readProfileRow(row: unknown): SignInProfile | null {
  if (!isObject(row)) return null;
  const { id, username, display_name: displayName, role, domain_id: domainId } = row;
  const texts = [id, username, displayName, role].every((value) => typeof value === "string" && value !== "");
  if (!texts || (domainId !== null && typeof domainId !== "string")) return null;
  return {
    id: id as string,
    username: username as string,
    displayName: displayName as string,
    role: role as string,
    domainId: domainId as string | null,
  };
}
