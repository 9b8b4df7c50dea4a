import { describe, expect, it } from "vitest";
import { AppError } from "../host/app-error";
import type { RangedReader } from "../host/ranged-reader";
import type { ResumableUpload } from "../server/resumable-upload";
import { ServerRefusal } from "../server/server-error";
import type { CheckedFile } from "./file-check";
import type { UploadClock } from "../server/resumable-upload";
import { sendUpload, type UploadServer } from "./send-upload";
import { UPLOAD_TYPES } from "./upload-types";

const MIB = 1_048_576;
type Answer = unknown | ((body: Record<string, unknown>) => unknown);

/** A server whose function answers are queued per name and action; a thrown value is a failure. */
function fakeServer(answers: Record<string, Answer[]>, options: { maxSize?: number | null; upload?: (u: ResumableUpload) => Promise<void> } = {}) {
  const calls: string[] = [];
  const server: UploadServer = {
    async callFunction(name, body, read) {
      const b = body as Record<string, unknown>;
      const key = b.action ? `${name}:${String(b.action)}` : name;
      calls.push(key);
      const queue = answers[key] ?? [];
      let answer = queue.length > 1 ? queue.shift() : queue[0];
      if (typeof answer === "function") answer = answer(b);
      if (answer instanceof Error) throw answer;
      return read(answer);
    },
    async uploadFile(upload) {
      calls.push("upload");
      await (options.upload ?? (async (u: ResumableUpload) => u.onProgress?.(u.size)))(upload);
    },
    maxUploadSize: async () => options.maxSize ?? null,
  };
  return { server, calls };
}

function fakeClock() {
  const waits: number[] = [];
  let now = 0;
  const clock: UploadClock = { now: () => now, wait: async (ms) => void (waits.push(ms), (now += ms)) };
  return { clock, waits };
}

function fileOf(sizeBytes: number, reader?: Partial<RangedReader>): CheckedFile {
  return {
    handle: "a".repeat(32),
    fileName: "report.pdf",
    sizeBytes,
    entry: UPLOAD_TYPES[0],
    sha256: "b".repeat(64),
    reader: { sizeBytes, read: async (_o, length) => new Uint8Array(length), ...reader },
  };
}

const GRANT = { uploadToken: "t1", expiresAt: "2026-12-31T10:10:00Z" };
const PREPARED = { uploadId: "u1", path: "me/u1/report.pdf", signedUploadToken: "s1" };
const CONFIRMED = { upload: { id: "u1", status: "confirmed" } };
const happy = (): Record<string, Answer[]> => ({
  "verify-level2": [GRANT],
  "register-upload:prepare": [PREPARED],
  "register-upload:confirm": [CONFIRMED],
  "register-upload:discard": [{}],
});

async function send(server: UploadServer, file: CheckedFile, clock = fakeClock().clock, signal = new AbortController().signal) {
  const stages: string[] = [];
  const outcome = await sendUpload(
    server,
    { file, password: "pw", reason: "r", description: "d", onStage: (s) => stages.push(s), onProgress: () => {}, signal },
    clock,
  );
  return { outcome, stages };
}

const message = (outcome: { ok: boolean; message?: string }) => (outcome.ok ? null : outcome.message);

describe("sending a checked file", () => {
  it("goes through the stages and confirms; a file over 64 MiB waits for the server's check first", async () => {
    const small = fakeServer(happy());
    const { outcome, stages } = await send(small.server, fileOf(1000));
    expect(outcome).toEqual({ ok: true, upload: CONFIRMED.upload });
    expect(stages).toEqual(["level2", "prepare", "upload", "confirm"]);
    expect(small.calls).toEqual(["verify-level2", "register-upload:prepare", "upload", "register-upload:confirm"]);

    const progress = [
      { checkedBytes: 10, totalBytes: 100, done: false },
      { checkedBytes: 50, totalBytes: 100, done: false },
      { checkedBytes: 50, totalBytes: 100, done: false },
      { checkedBytes: 100, totalBytes: 100, done: true },
    ];
    const large = fakeServer({ ...happy(), "register-upload:verify": progress });
    const { clock, waits } = fakeClock();
    const sent = await send(large.server, fileOf(64 * MIB + 1), clock);
    expect(sent.stages).toEqual(["level2", "prepare", "upload", "verify", "confirm"]);
    // Asked again at once while the count grows, after 5 s when it stands still.
    expect(waits).toEqual([5_000]);
  });

  it("asks the server's resumable limit only for a file that goes up by resumable upload", async () => {
    const limit = { maxSize: 1 };
    expect((await send(fakeServer(happy(), limit).server, fileOf(6_291_456))).outcome.ok).toBe(true);
    expect(message((await send(fakeServer(happy(), limit).server, fileOf(6_291_457))).outcome)).toMatch(/^This file is larger than your company server accepts/);
  });

  it.each([
    [3, "The Level-2 password is not correct. 3 attempts are left before uploads are locked."],
    [1, "The Level-2 password is not correct. 1 attempt is left before uploads are locked."],
  ])("tells how many tries are left after a wrong Level-2 password (%i)", async (left, text) => {
    const { server, calls } = fakeServer({ "verify-level2": [new ServerRefusal("LEVEL2_INVALID", { attemptsLeft: left })] });
    expect(message((await send(server, fileOf(10))).outcome)).toBe(text);
    expect(calls).toEqual(["verify-level2"]);
  });

  it.each<[string, Record<string, Answer[]>, object, string, boolean]>([
    ["a file above the server's resumable limit", {}, { maxSize: 6.5 * MIB }, "This file is larger than your company server accepts (limit: 6.5 MB). Ask your Administrator.", false],
    ["storage refusing the size, no limit known", {}, { upload: async () => { throw new AppError("UPLOAD_TOO_LARGE"); } }, "This file is larger than your company server accepts. Ask your Administrator.", true],
    ["a storage failure", {}, { upload: async () => { throw new AppError("STORAGE_FAILED"); } }, "The file could not be sent to your company server. Check your network, then enter your Level-2 password again.", true],
    ["a file that cannot be read again", {}, { upload: (u: ResumableUpload) => u.readPiece(0, 10).then(() => {}) }, "The file could not be read again on this PC (it may have been changed or moved). Please choose it again.", true],
    ["locked uploads", { "verify-level2": [new ServerRefusal("LEVEL2_LOCKED", {})] }, {}, "Uploads are locked after too many wrong Level-2 passwords. Please ask your Administrator.", false],
    ["an expired grant at confirm", { "register-upload:confirm": [new ServerRefusal("FORBIDDEN", {})] }, {}, "Please enter your Level-2 password again.", false],
    ["damaged bytes", { "register-upload:confirm": [new ServerRefusal("UPLOAD_DAMAGED", {})] }, {}, "The upload was damaged. Please try again.", false],
    ["a type the server refuses", { "register-upload:prepare": [new ServerRefusal("UPLOAD_TYPE", {})] }, {}, "This file type is not allowed.", false],
    ["a confirmation the server does not understand", { "register-upload:confirm": [new ServerRefusal("BAD_REQUEST", {})] }, {}, "The request was not accepted. Please try again.", true],
  ])("%s", async (_name, answers, options, text, discarded) => {
    const unreadable = { read: async () => { throw new AppError("IO", "short read"); } };
    const file = _name.includes("read again") ? fileOf(7 * MIB, unreadable) : fileOf(7 * MIB);
    const { server, calls } = fakeServer({ ...happy(), ...answers }, options);
    expect(message((await send(server, file)).outcome)).toBe(text);
    expect(calls.includes("register-upload:discard")).toBe(discarded);
  });

  it("retries the confirmation after the waits 1 and 3 s, and checks again while the server is still checking", async () => {
    const unreachable = new AppError("SERVER_UNREACHABLE");
    const { server, calls } = fakeServer({
      ...happy(),
      "register-upload:confirm": [unreachable, unreachable, new ServerRefusal("UPLOAD_CHECKING", {}), CONFIRMED],
      "register-upload:verify": [{ checkedBytes: 1000, totalBytes: 1000, done: true }],
    });
    const { clock, waits } = fakeClock();
    const { outcome, stages } = await send(server, fileOf(1000), clock);
    expect(outcome.ok).toBe(true);
    expect(waits).toEqual([1_000, 3_000]);
    expect(stages.slice(3)).toEqual(["confirm", "verify", "confirm"]);
    expect(calls.filter((c) => c === "register-upload:confirm")).toHaveLength(4);
  });

  it("gives up checking when the next ask would pass the upload window", async () => {
    const { server, calls } = fakeServer({ ...happy(), "register-upload:verify": [{ checkedBytes: 0, totalBytes: 1, done: false }] });
    const { clock, waits } = fakeClock();
    const { outcome } = await send(server, fileOf(100 * MIB), clock);
    expect(message(outcome)).toBe("Your company server is still checking the file. Please try again.");
    // 100 MiB: a window of 300 + 600 - 60 = 840 s; the last pause starts at 835 s.
    expect(waits.length).toBe(168);
    expect(calls.at(-1)).toBe("register-upload:discard");
  });

  it("reports a cancel during the upload as such and discards the upload", async () => {
    const cancel = new AbortController();
    const { server, calls } = fakeServer(happy(), {
      upload: async () => {
        cancel.abort();
        throw new DOMException("aborted", "AbortError");
      },
    });
    const { outcome } = await send(server, fileOf(7 * MIB), fakeClock().clock, cancel.signal);
    expect(message(outcome)).toBe("The upload was cancelled. Enter your Level-2 password again to upload the file.");
    expect(calls.at(-1)).toBe("register-upload:discard");
  });
});
