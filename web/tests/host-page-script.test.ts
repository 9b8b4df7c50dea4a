import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// The host's own page script, run as the host injects it, for what the page relies on in its channels.

const HERE = dirname(fileURLToPath(import.meta.url));
const SCRIPT = readFileSync(join(HERE, "../../src/shell/transport.js"), "utf8");

interface Ipc {
  channel(onMessage: (message: unknown) => void): { id: number; toJSON(): unknown; close(): void };
  __deliver(id: number, message: unknown): void;
}

describe("the host's page script", () => {
  it("delivers to a channel until the page closes it, and a failing handler stops nothing", () => {
    new Function(SCRIPT)();
    const ipc = (window as unknown as { __CVA_IPC__: Ipc }).__CVA_IPC__;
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
