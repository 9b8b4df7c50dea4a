import type { Connection, SetupStateView } from "../host/commands";
import type { ServerClient } from "../server/server-client";
import { resumeSetup, serverOfView, type SetupProgress } from "./setup-progress";

/**
 * The wizard's position after a restart. A server the state already names gets its client now; one that
 * cannot be made yet is made again when the wizard needs it.
 */
export async function resumedSetup(
  view: SetupStateView,
  openServer: (connection: Connection) => Promise<ServerClient>,
): Promise<SetupProgress> {
  const server = serverOfView(view);
  if (server) await openServer(server).catch(() => null);
  return resumeSetup(view);
}
