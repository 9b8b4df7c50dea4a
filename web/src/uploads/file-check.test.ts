import { describe, expect, it } from "vitest";
import { AppError } from "../host/app-error";
import { checkPickedFile, type UploadHost } from "./file-check";
import type { UploadPolicy } from "./local-check";

const POLICY: UploadPolicy = { allowedTypes: ["pdf", "txt"], uploadMaxMb: 50 };
const HANDLE = "c".repeat(32);
const PDF = new TextEncoder().encode("%PDF-1.4 body");

function fakeHost(hash: (signal: { cancelled: boolean }) => Promise<string>, bytes = PDF) {
  const seen = { cancelled: false, released: [] as string[] };
  const host: UploadHost = {
    uploadHash: () => hash(seen),
    uploadCancel: async () => void (seen.cancelled = true),
    uploadRelease: async (handle) => void seen.released.push(handle),
    reader: (_handle, sizeBytes) => ({ sizeBytes, read: async (offset, length) => bytes.slice(offset, offset + length) }),
  };
  return { host, seen };
}

const pick = (fileName = "a.pdf", sizeBytes = PDF.length, handle: string | null = HANDLE) => ({ handle, fileName, sizeBytes });

describe("checking a picked file", () => {
  it("hashes a real file and keeps its handle open", async () => {
    const { host, seen } = fakeHost(async () => "d".repeat(64));
    const checked = await checkPickedFile(pick(), POLICY, host, () => {}, new AbortController().signal);
    expect(checked.ok && checked.file.sha256).toBe("d".repeat(64));
    expect(seen.released).toEqual([]);
  });

  it.each<[string, ReturnType<typeof pick>, () => Promise<string>, string]>([
    ["a refused name", pick("run.js"), async () => "d".repeat(64), "Macro files (such as .xlsm, .docm, .pptm) and programs cannot be uploaded."],
    ["contents of another type", pick("a.txt", 4), async () => "d".repeat(64), "This file is not a real Text (.txt) file, or it contains macros, so it cannot be uploaded."],
    ["a hash of the wrong form", pick(), async () => "D".repeat(64), "The file could not be read on this PC. Please choose it again."],
    ["a failed hash", pick(), async () => Promise.reject(new AppError("IO")), "The file could not be read on this PC. Please choose it again."],
  ])("refuses %s and releases the handle", async (_name, picked, hash, message) => {
    const bytes = picked.fileName === "a.txt" ? new Uint8Array([1, 0, 2, 3]) : PDF;
    const { host, seen } = fakeHost(hash, bytes);
    const checked = await checkPickedFile(picked, POLICY, host, () => {}, new AbortController().signal);
    expect(checked.ok ? null : checked.message).toBe(message);
    expect(seen.released).toEqual([HANDLE]);
  });

  it("stops the hash in the host when the user cancels it", async () => {
    const stop = new AbortController();
    const { host, seen } = fakeHost(async (state) => {
      stop.abort();
      await Promise.resolve();
      if (state.cancelled) throw new AppError("CANCELLED");
      return "d".repeat(64);
    });
    const checked = await checkPickedFile(pick(), POLICY, host, () => {}, stop.signal);
    expect(checked.ok ? null : checked.message).toBe("The check of the file was stopped. Choose the file again to upload it.");
    expect(seen.cancelled).toBe(true);
    expect(seen.released).toEqual([HANDLE]);
  });
});
