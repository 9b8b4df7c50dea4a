import type { ServerClient } from "../server/server-client";

const EVENT = "force_logout";
const MAX_REASON = 200;

export type ForcedReason = "released" | "other";

/**
 * Listens for the administrators' forced sign-out of this user and of this PC. A reason outside 1 to 200
 * characters is ignored. The returned function leaves the channels.
 */
export function watchForcedSignOut(
  client: ServerClient,
  ids: { userId: string; deviceId: string | null },
  onForced: (reason: ForcedReason) => void,
): () => void {
  const onEvent = (payload: unknown) => {
    const reason = typeof payload === "object" && payload !== null ? (payload as { reason?: unknown }).reason : undefined;
    if (typeof reason !== "string" || reason.length < 1 || [...reason].length > MAX_REASON) return;
    onForced(reason === "released" ? "released" : "other");
  };
  const stops = [client.onBroadcast(`user:${ids.userId}`, EVENT, onEvent)];
  if (ids.deviceId) stops.push(client.onBroadcast(`device:${ids.deviceId}`, EVENT, onEvent));
  return () => {
    for (const stop of stops) stop();
  };
}
