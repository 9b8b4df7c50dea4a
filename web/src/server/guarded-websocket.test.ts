import { afterEach, describe, expect, it, vi } from "vitest";
import { createBackendOrigin } from "./backend-fetch";
import { guardedWebSocket } from "./guarded-websocket";

afterEach(() => vi.unstubAllGlobals());

describe("the realtime socket", () => {
  it("opens only wss: to the backend's own host", () => {
    const opened: string[] = [];
    vi.stubGlobal(
      "WebSocket",
      class {
        constructor(address: URL) {
          opened.push(String(address));
        }
      },
    );
    const origin = createBackendOrigin();
    origin.allow("https://acme.example:8443");
    const Socket = guardedWebSocket(origin);
    new Socket("wss://acme.example:8443/realtime/v1/websocket?vsn=2.0.0");
    for (const address of ["ws://acme.example:8443/realtime/v1/websocket", "wss://evil.example/realtime/v1/websocket"]) {
      expect(() => new Socket(address), address).toThrow();
    }
    expect(opened).toEqual(["wss://acme.example:8443/realtime/v1/websocket?vsn=2.0.0"]);
  });
});
