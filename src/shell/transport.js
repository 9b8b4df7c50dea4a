// The page's door to the host, installed before any page script runs. Calls are POSTs to the ipc scheme;
// the host answers channel messages by calling __deliver with the message as an argument.
(() => {
  "use strict";
  if (window.__CVA_IPC__) return;
  const channels = new Map();
  let nextChannelId = 1;

  const ipc = {
    async invoke(command, payload, options) {
      const headers = { ...(options?.headers ?? {}) };
      let body;
      if (payload instanceof Uint8Array) {
        headers["Content-Type"] = "application/octet-stream";
        body = payload;
      } else {
        headers["Content-Type"] = "application/json";
        body = new TextEncoder().encode(JSON.stringify(payload ?? {}));
      }
      // The host sizes its buffer from this; a page cannot set Content-Length itself.
      headers["Cva-Body-Length"] = String(body.byteLength);
      const response = await fetch("ipc://localhost/" + encodeURIComponent(command), { method: "POST", headers, body });
      const type = response.headers.get("Content-Type") ?? "";
      const value = type.startsWith("application/octet-stream") ? await response.arrayBuffer() : await response.json();
      if (!response.ok) throw value;
      return value;
    },
    channel(onMessage) {
      const id = nextChannelId++;
      channels.set(id, onMessage);
      // The page closes a channel once its call has settled; a message after that finds no handler.
      return { id, toJSON: () => ({ __cvaChannel: id }), close: () => channels.delete(id) };
    },
    __deliver(id, message) {
      const onMessage = channels.get(id);
      if (!onMessage) return;
      try {
        onMessage(message);
      } catch {
        // A failing handler must not disturb later messages or the reply.
      }
    },
  };

  Object.defineProperty(window, "__CVA_IPC__", { value: Object.freeze(ipc) });
})();
