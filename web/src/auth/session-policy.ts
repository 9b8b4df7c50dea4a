import type { ServerClient } from "../server/server-client";
import { readSessionSettings, type SessionSettings } from "./session-settings";

/** The company's session policy; an answer that fails or is malformed gives the defaults. */
export async function loadSessionSettings(client: ServerClient): Promise<SessionSettings> {
  return readSessionSettings(await client.callProcedure("session_policy").catch(() => null));
}
