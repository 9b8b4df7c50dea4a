import { afterEach, describe, expect, it } from "vitest";
import { installFakeIpc, removeFakeIpc, type Answer } from "../../tests/fake-ipc";
import { copyToPreviewCache } from "./preview-copy";
import { MAX_READ_BYTES } from "./ranged-reader";

const HANDLE = "fedcba9876543210fedcba9876543210";
const SIZE = MAX_READ_BYTES + 5;
const SHA = "a".repeat(64);

function host(failOn?: string) {
  const answer: Answer = (command) => {
    if (command === failOn) return Promise.reject("IO");
    return command === "preview_cache_begin" ? HANDLE : null;
  };
  return installFakeIpc(answer);
}

const fetchPiece = async (_offset: number, length: number) => new Uint8Array(length);

describe("copying a stored upload into the preview cache", () => {
  afterEach(removeFakeIpc);

  it("appends 8 MiB pieces at their offsets and finishes", async () => {
    const ipc = host();
    expect(await copyToPreviewCache(SIZE, SHA, fetchPiece)).toBe(HANDLE);
    expect(ipc.calls.map((call) => [call.command, call.options])).toEqual([
      ["preview_cache_begin", undefined],
      ["preview_cache_append", { headers: { "x-handle": HANDLE, "x-offset": "0" } }],
      ["preview_cache_append", { headers: { "x-handle": HANDLE, "x-offset": String(MAX_READ_BYTES) } }],
      ["preview_cache_finish", undefined],
    ]);
    expect((ipc.calls[2]!.payload as Uint8Array).length).toBe(5);
  });

  it("reports a damaged copy when the host's fingerprint check fails, and releases the entry", async () => {
    const ipc = host("preview_cache_finish");
    await expect(copyToPreviewCache(SIZE, SHA, fetchPiece)).rejects.toMatchObject({
      message: "preview copy: fingerprint mismatch",
    });
    expect(ipc.calls.at(-1)).toMatchObject({ command: "preview_cache_release", payload: { handle: HANDLE } });
  });

  it.each([
    ["a failed download", async () => Promise.reject(new Error("offline"))],
    ["a piece of the wrong length", async () => new Uint8Array(3)],
  ])("reports %s and releases the entry without finishing", async (_name, fetchRange) => {
    const ipc = host();
    await expect(copyToPreviewCache(SIZE, SHA, fetchRange)).rejects.toMatchObject({
      message: "preview copy: download failed",
    });
    const commands = ipc.calls.map((call) => call.command);
    expect(commands).toContain("preview_cache_release");
    expect(commands).not.toContain("preview_cache_finish");
  });
});
