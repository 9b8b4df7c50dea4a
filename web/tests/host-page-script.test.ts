import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it, vi } from "vitest";

// The host's own page script, run as the host injects it, for what the page and the host rely on in its calls
// and channels.

const HERE = dirname(fileURLToPath(import.meta.url));
const SCRIPT = readFileSync(join(HERE, "../../src/shell/transport.js"), "utf8");

interface Ipc {
  invoke(command: string, payload?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
  channel(onMessage: (message: unknown) => void): { id: number; toJSON(): unknown; close(): void };
  __deliver(id: number, message: unknown): void;
}

function pageIpc(): Ipc {
  new Function(SCRIPT)(); // a second run leaves the first door in place
  return (window as unknown as { __CVA_IPC__: Ipc }).__CVA_IPC__;
}

describe("the host's page script", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("declares each body's length in bytes, whatever the caller put in its headers", async () => {
    const sent: { headers: Record<string, string>; body: Uint8Array }[] = [];
    vi.stubGlobal("fetch", async (_url: string, init: { headers: Record<string, string>; body: Uint8Array }) => {
      sent.push(init);
      return new Response("null", { headers: { "Content-Type": "application/json" } });
    });
    const ipc = pageIpc();
    // Characters of two, three and four bytes: a count of UTF-16 units would come out short.
    await ipc.invoke("session_set", { key: "k", value: "é€😀" }, { headers: { "Cva-Body-Length": "1" } });
    await ipc.invoke("preview_cache_append", new Uint8Array(5), { headers: { "X-Offset": "0" } });
    const json = sent[0]!;
    expect(JSON.parse(new TextDecoder().decode(json.body))).toEqual({ key: "k", value: "é€😀" });
    expect(json.headers["Cva-Body-Length"]).toBe(String(json.body.byteLength));
    expect(json.body.byteLength).toBe(JSON.stringify({ key: "k", value: "é€😀" }).length + 5);
    expect(sent[1]!.headers).toMatchObject({ "Cva-Body-Length": "5", "X-Offset": "0" });
  });

  it("delivers to a channel until the page closes it, and a failing handler stops nothing", () => {
    const ipc = pageIpc();
    const seen: unknown[] = [];
    const failing = ipc.channel(() => {
      throw new Error("handler fault");
    });
    const channel = ipc.channel((message) => seen.push(message));
    expect(JSON.parse(JSON.stringify({ onProgress: channel }))).toEqual({ onProgress: { __cvaChannel: channel.id } });
    ipc.__deliver(failing.id, "ignored");
    ipc.__deliver(channel.id, 1);
    channel.close();
    ipc.__deliver(channel.id, 2);
    expect(seen).toEqual([1]);
  });
});
