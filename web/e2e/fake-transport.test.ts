import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { FakeHost } from "./fake-host/fake-host";
import { screen, useHarness } from "./harness";

// The fake host seen from inside the page, through the object its init script installs.

const harness = useHarness();
const FILE = Buffer.from("bytes for the preview cache");

describe("the fake host's transport in the page", () => {
  it("carries raw bodies with call headers, binary answers and progress before the reply", async () => {
    const host = new FakeHost({ pickDialog: () => ({ fileName: "a.txt", bytes: FILE }) });
    const page = await harness().open(host);
    await screen(page, "first_start");
    const seen = await page.evaluate(
      async ([size, sha256]) => {
        type Ipc = {
          invoke(command: string, payload?: object | Uint8Array, options?: object): Promise<unknown>;
          channel(onMessage: (message: unknown) => void): { close(): void };
        };
        const ipc = (window as unknown as { __CVA_IPC__: Ipc }).__CVA_IPC__;
        const progress: unknown[] = [];
        const picked = (await ipc.invoke("upload_pick", { extensions: ["txt"] })) as { handle: string };
        const channel = ipc.channel((message) => progress.push(message));
        const hashed = await ipc.invoke("upload_hash", { handle: picked.handle, onProgress: channel });
        const progressAtReply = progress.length;
        const bytes = new Uint8Array((await ipc.invoke("upload_read", { handle: picked.handle, offset: 0, length: size })) as ArrayBuffer);
        const entry = (await ipc.invoke("preview_cache_begin", { sizeBytes: size, sha256 })) as string;
        await ipc.invoke("preview_cache_append", bytes, { headers: { "x-handle": entry, "x-offset": "0" } });
        await ipc.invoke("preview_cache_finish", { handle: entry });
        const back = await ipc.invoke("preview_cache_read", { handle: entry, offset: 6, length: 3 });
        return {
          hashed,
          progressAtReply,
          readIsBuffer: back instanceof ArrayBuffer,
          back: new TextDecoder().decode(back as ArrayBuffer),
        };
      },
      [FILE.length, createHash("sha256").update(FILE).digest("hex")] as const,
    );
    expect(seen).toEqual({
      hashed: { sha256: createHash("sha256").update(FILE).digest("hex") },
      progressAtReply: 2,
      readIsBuffer: true,
      back: "for",
    });
  });

  it("shows a failure the test sets, and a delayed start-up answer keeps the splash until it comes", async () => {
    const host = new FakeHost();
    host.delay("connection_code_file", 400);
    host.fail("provision_state_load", "IO");
    const page = await harness().open(host);
    await screen(page, "splash");
    await screen(page, "first_start");
    const failure = await page.evaluate(() =>
      (window as unknown as { __CVA_IPC__: { invoke(c: string): Promise<unknown> } }).__CVA_IPC__
        .invoke("provision_state_load")
        .catch((value: unknown) => value),
    );
    expect(failure).toBe("IO");
  });
});
