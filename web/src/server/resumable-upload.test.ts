import { afterEach, describe, expect, it, vi } from "vitest";
import type { BackendFetch } from "./backend-fetch";
import { PIECE_BYTES, resumableMaxSize, uploadResumable, type ResumableUpload, type UploadClock } from "./resumable-upload";

const CONNECTION = { backendUrl: "https://acme.example", publishableKey: "sb_publishable_x" };
const SIGN = `${CONNECTION.backendUrl}/storage/v1/upload/resumable/sign`;
const UPLOAD_URL = `${SIGN}/0123abcd`;

type Answer = { status: number; headers?: Record<string, string>; body?: string };

/**
 * A tus server in memory: it keeps the offset it holds, and answers a PATCH from the queue `patchAnswers`
 * while one is left.
 */
function tusServer(patchAnswers: Answer[] = [], createAnswer?: Answer) {
  let held = 0;
  const log: Array<{ method: string; at: number; offset?: string; headers: Record<string, string> }> = [];
  const answer = (reply: Answer) => new Response(reply.body ?? null, { status: reply.status, headers: reply.headers });
  const fetch = vi.fn<BackendFetch>(async (address, request = {}) => {
    const headers = request.headers as Record<string, string>;
    const method = request.method ?? "GET";
    log.push({ method, at: Date.now(), offset: headers["upload-offset"], headers });
    if (method === "POST" && String(address) === SIGN) {
      return answer(createAnswer ?? { status: 201, headers: { location: UPLOAD_URL } });
    }
    if (String(address) !== UPLOAD_URL) return new Response(null, { status: 404 });
    if (method === "HEAD") return new Response(null, { status: 200, headers: { "upload-offset": String(held) } });
    if (method === "DELETE") return new Response(null, { status: 204 });
    const scripted = patchAnswers.shift();
    if (scripted && scripted.status !== 204) return answer(scripted);
    held = Number(headers["upload-offset"]) + (request.body as Uint8Array).length;
    return new Response(null, { status: 204, headers: { "upload-offset": String(held) } });
  });
  return { fetch, log, patches: () => log.filter((entry) => entry.method === "PATCH") };
}

function upload(size: number, extra: Partial<ResumableUpload> = {}): ResumableUpload {
  return {
    signedToken: "signed-token",
    bucketName: "uploads",
    objectName: "u1/up1/report.pdf",
    contentType: "application/pdf",
    size,
    readPiece: async (_offset, length) => new Uint8Array(length),
    ...extra,
  };
}

const fakeClock: UploadClock = {
  now: () => Date.now(),
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};

afterEach(() => vi.useRealTimers());

describe("resumable upload", () => {
  it("creates the upload with its metadata and sends 6 MiB pieces, reporting progress", async () => {
    const size = PIECE_BYTES * 2 + 5;
    const server = tusServer();
    const progress: number[] = [];
    await uploadResumable(CONNECTION, server.fetch, upload(size, { onProgress: (sent) => progress.push(sent) }), fakeClock);
    const [create] = server.log;
    expect(create.headers).toMatchObject({
      "tus-resumable": "1.0.0",
      "x-signature": "signed-token",
      apikey: "sb_publishable_x",
      "upload-length": String(size),
    });
    const metadata = Object.fromEntries(
      create.headers["upload-metadata"].split(",").map((pair) => {
        const [key, value] = pair.split(" ");
        return [key, atob(value)];
      }),
    );
    expect(metadata).toEqual({
      bucketName: "uploads",
      objectName: "u1/up1/report.pdf",
      contentType: "application/pdf",
      cacheControl: "3600",
    });
    expect(server.patches().map((patch) => patch.offset)).toEqual(["0", String(PIECE_BYTES), String(PIECE_BYTES * 2)]);
    expect(progress).toEqual([0, PIECE_BYTES, PIECE_BYTES * 2, size, size]);
  });

  it("waits 1 and then 3 seconds after two 503 answers, asking for the offset before each new try", async () => {
    vi.useFakeTimers();
    const server = tusServer([{ status: 503 }, { status: 503 }]);
    const done = uploadResumable(CONNECTION, server.fetch, upload(100), fakeClock);
    await vi.advanceTimersByTimeAsync(999);
    expect(server.patches()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(server.patches()).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(2_999);
    expect(server.patches()).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(server.patches()).toHaveLength(3);
    expect(server.log.map((entry) => entry.method)).toEqual(["POST", "PATCH", "HEAD", "PATCH", "HEAD", "PATCH"]);
  });

  it.each([
    ["a 403 as a storage failure", { status: 403, body: '{"statusCode":"403"}' }, "STORAGE_FAILED"],
    ["a 413 as too large", { status: 413 }, "UPLOAD_TOO_LARGE"],
    ["a text about the maximum size as too large", { status: 400, body: "The object exceeded the maximum allowed size" }, "UPLOAD_TOO_LARGE"],
  ])("ends at once on %s", async (_name, refusal, code) => {
    const server = tusServer([refusal]);
    await expect(uploadResumable(CONNECTION, server.fetch, upload(100), fakeClock)).rejects.toMatchObject({ code });
    expect(server.patches()).toHaveLength(1);
  });

  it("retries a piece whose answer does not move the offset forward", async () => {
    vi.useFakeTimers();
    const server = tusServer([{ status: 200, headers: { "upload-offset": "0" } }]);
    const done = uploadResumable(CONNECTION, server.fetch, upload(100), fakeClock);
    await vi.advanceTimersByTimeAsync(1_000);
    await done;
    expect(server.patches().map((patch) => patch.offset)).toEqual(["0", "0"]);
  });

  it("stops with a storage failure when the next wait would end after the retry window", async () => {
    vi.useFakeTimers();
    const server = tusServer(Array.from({ length: 20 }, () => ({ status: 500 })));
    const done = uploadResumable(CONNECTION, server.fetch, upload(100, { retryUntil: Date.now() + 10_000 }), fakeClock);
    const failed = expect(done).rejects.toMatchObject({ code: "STORAGE_FAILED" });
    await vi.advanceTimersByTimeAsync(10_000);
    await failed;
    // Waits of 1, 3 and 5 s fit into 10 s; the next one (10 s) would not.
    expect(server.patches()).toHaveLength(4);
  });

  it("refuses a location outside the upload address", async () => {
    const server = tusServer([], { status: 201, headers: { location: "https://evil.example/storage/v1/upload/resumable/sign/abc" } });
    await expect(uploadResumable(CONNECTION, server.fetch, upload(100), fakeClock)).rejects.toMatchObject({
      code: "STORAGE_FAILED",
    });
    expect(server.patches()).toHaveLength(0);
  });

  it("deletes the upload when the caller cancels, and passes the abort on", async () => {
    const caller = new AbortController();
    const reason = new Error("cancelled by the user");
    const server = tusServer();
    const readPiece = async (offset: number, length: number) => {
      if (offset > 0) caller.abort(reason);
      return new Uint8Array(length);
    };
    const guarded: BackendFetch = async (address, request = {}) => {
      if (request.signal?.aborted) throw request.signal.reason;
      return server.fetch(address, request);
    };
    const done = uploadResumable(CONNECTION, guarded, upload(PIECE_BYTES * 3, { readPiece, signal: caller.signal }), fakeClock);
    await expect(done).rejects.toBe(reason);
    expect(server.log.at(-1)?.method).toBe("DELETE");
  });
});

describe("maximum upload size", () => {
  it.each([
    ["1073741824", 1_073_741_824],
    ["0", null],
    ["12345678901234567", null],
    ["1e9", null],
    [null, null],
  ])("tus-max-size %s gives %s", async (header, limit) => {
    const fetch = vi.fn<BackendFetch>(async () => new Response(null, { status: 204, headers: header ? { "tus-max-size": header } : {} }));
    expect(await resumableMaxSize(CONNECTION, fetch)).toBe(limit);
    expect(fetch).toHaveBeenCalledWith(`${CONNECTION.backendUrl}/storage/v1/upload/resumable`, {
      method: "OPTIONS",
      headers: { "tus-resumable": "1.0.0", apikey: "sb_publishable_x" },
      timeoutMs: 8_000,
    });
  });
});
