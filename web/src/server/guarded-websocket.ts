import type { BackendOrigin } from "./backend-fetch";

/** The socket class the realtime client opens: only "wss:" to the backend's own host is allowed. */
export function guardedWebSocket(origin: Pick<BackendOrigin, "get">): typeof WebSocket {
  return class BackendWebSocket extends WebSocket {
    constructor(address: string | URL, protocols?: string | string[]) {
      const target = new URL(address);
      const allowed = origin.get();
      if (target.protocol !== "wss:" || allowed === null || target.host !== new URL(allowed).host) {
        throw new Error("realtime socket outside the company server");
      }
      super(target, protocols);
    }
  };
}
