import { AppError } from "../host/app-error";
import type { Connection } from "../host/commands";
import { toBase64 } from "../lib/base64url";
import type { BackendFetch } from "./backend-fetch";

/** Files above this go by resumable upload; it is also the size of one piece. */
export const PIECE_BYTES = 6_291_456;
const RETRY_WAITS_S = [1, 3, 5, 10, 20, 30];
const DEFAULT_WINDOW_MS = 600_000;
const CREATE_TIMEOUT_MS = 30_000;
const PIECE_TIMEOUT_MS = 180_000;
const OFFSET_TIMEOUT_MS = 30_000;
const CANCEL_TIMEOUT_MS = 10_000;
const MAX_SIZE_TIMEOUT_MS = 8_000;
const SIGN_PATH = "/storage/v1/upload/resumable/sign";
const UPLOAD_TOKEN = /^[A-Za-z0-9_-]{1,2048}={0,2}$/;
const OFFSET = /^\d{1,16}$/;
const TOO_LARGE_TEXT = /maximum.{0,40}size|too large/i;

export interface ResumableUpload {
  /** The signed upload token the server gave when it prepared the upload. */
  signedToken: string;
  bucketName: string;
  objectName: string;
  contentType: string;
  size: number;
  readPiece(offset: number, length: number): Promise<Uint8Array>;
  onProgress?(sentBytes: number): void;
  signal?: AbortSignal;
  /** Epoch milliseconds after which no retry starts; 10 minutes from the start unless given. */
  retryUntil?: number;
}

export interface UploadClock {
  now(): number;
  /** Waits `ms`, ending early when the network comes back or `signal` aborts. */
  wait(ms: number, signal?: AbortSignal): Promise<void>;
}

/** One answer that ends a try: retried unless `final`. */
class TryFailed extends Error {
  constructor(readonly final: AppError | null) {
    super("try failed");
  }
}

/** Sends a file with the tus protocol 1.0.0 into storage; resolves once the server holds every byte. */
export async function uploadResumable(
  connection: Connection,
  fetch: BackendFetch,
  upload: ResumableUpload,
  clock: UploadClock = browserClock,
): Promise<void> {
  const headers = {
    "tus-resumable": "1.0.0",
    "x-signature": upload.signedToken,
    apikey: connection.publishableKey,
  };
  const retryUntil = upload.retryUntil ?? clock.now() + DEFAULT_WINDOW_MS;
  const { signal } = upload;
  let failures = 0;
  /** Runs `attempt` until it succeeds, waiting between tries; `recover` runs before each retry. */
  const withRetries = async <T>(attempt: () => Promise<T>, recover?: () => Promise<void>): Promise<T> => {
    for (;;) {
      try {
        const value = await attempt();
        failures = 0;
        return value;
      } catch (failure) {
        if (signal?.aborted) throw signal.reason;
        if (!(failure instanceof TryFailed)) throw failure;
        if (failure.final) throw failure.final;
        const waitMs = (RETRY_WAITS_S[failures] ?? RETRY_WAITS_S.at(-1)!) * 1000;
        failures += 1;
        if (clock.now() + waitMs > retryUntil) throw storageFailure();
        await clock.wait(waitMs, signal);
        if (signal?.aborted) throw signal.reason;
        if (recover) {
          try {
            await recover();
          } catch (recoverFailure) {
            if (signal?.aborted) throw signal.reason;
            if (!(recoverFailure instanceof TryFailed) || recoverFailure.final) throw toFinal(recoverFailure);
            // The offset stays unknown: the next try fails again and waits longer.
          }
        }
      }
    }
  };

  const uploadUrl = await withRetries(() => create(connection, fetch, upload, headers));
  try {
    let offset = 0;
    upload.onProgress?.(0);
    let offsetKnown = true;
    while (offset < upload.size) {
      offset = await withRetries(
        async () => {
          if (!offsetKnown) throw new TryFailed(null);
          return sendPiece(fetch, uploadUrl, upload, offset, headers);
        },
        async () => {
          offsetKnown = false;
          offset = await askOffset(fetch, uploadUrl, upload, headers);
          offsetKnown = true;
        },
      );
      upload.onProgress?.(offset);
    }
    upload.onProgress?.(upload.size);
  } catch (failure) {
    if (signal?.aborted) {
      await fetch(uploadUrl, { method: "DELETE", headers, timeoutMs: CANCEL_TIMEOUT_MS }).catch(() => {});
    }
    throw failure;
  }
}

/** The server's largest resumable upload in bytes, or null when it names none. */
export async function resumableMaxSize(connection: Connection, fetch: BackendFetch): Promise<number | null> {
  try {
    const response = await fetch(`${connection.backendUrl}/storage/v1/upload/resumable`, {
      method: "OPTIONS",
      headers: { "tus-resumable": "1.0.0", apikey: connection.publishableKey },
      timeoutMs: MAX_SIZE_TIMEOUT_MS,
    });
    const text = response.headers.get("tus-max-size") ?? "";
    const size = OFFSET.test(text) ? Number(text) : 0;
    return size > 0 ? size : null;
  } catch {
    return null;
  }
}

async function create(
  connection: Connection,
  fetch: BackendFetch,
  upload: ResumableUpload,
  headers: Record<string, string>,
): Promise<string> {
  const metadata = [
    ["bucketName", upload.bucketName],
    ["objectName", upload.objectName],
    ["contentType", upload.contentType],
    ["cacheControl", "3600"],
  ]
    .map(([key, value]) => `${key} ${toBase64(new TextEncoder().encode(value))}`)
    .join(",");
  const signUrl = `${connection.backendUrl}${SIGN_PATH}`;
  const response = await send(() =>
    fetch(signUrl, {
      method: "POST",
      headers: { ...headers, "upload-length": String(upload.size), "upload-metadata": metadata },
      timeoutMs: CREATE_TIMEOUT_MS,
      signal: upload.signal,
    }),
  );
  if (response.status !== 201) throw await refusal(response);
  const token = uploadToken(response.headers.get("location"), signUrl);
  if (token === null) throw new TryFailed(storageFailure());
  return `${signUrl}/${token}`;
}

/** The upload token of a "location" that resolves below the sign address, else null. */
function uploadToken(location: string | null, signUrl: string): string | null {
  if (location === null) return null;
  let resolved: URL;
  try {
    resolved = new URL(location, signUrl);
  } catch {
    return null;
  }
  const prefix = `${signUrl}/`;
  if (!resolved.href.startsWith(prefix) || resolved.search !== "" || resolved.hash !== "") return null;
  const token = resolved.href.slice(prefix.length);
  return UPLOAD_TOKEN.test(token) ? token : null;
}

async function sendPiece(
  fetch: BackendFetch,
  uploadUrl: string,
  upload: ResumableUpload,
  offset: number,
  headers: Record<string, string>,
): Promise<number> {
  const length = Math.min(PIECE_BYTES, upload.size - offset);
  const bytes = await upload.readPiece(offset, length);
  const response = await send(() =>
    fetch(uploadUrl, {
      method: "PATCH",
      headers: { ...headers, "upload-offset": String(offset), "content-type": "application/offset+octet-stream" },
      body: bytes as BodyInit,
      timeoutMs: PIECE_TIMEOUT_MS,
      signal: upload.signal,
    }),
  );
  if (!response.ok) throw await refusal(response);
  const next = readOffset(response);
  // An offset that does not move forward is no progress: the piece is tried again.
  if (next === null || next <= offset || next > upload.size) throw new TryFailed(null);
  return next;
}

async function askOffset(
  fetch: BackendFetch,
  uploadUrl: string,
  upload: ResumableUpload,
  headers: Record<string, string>,
): Promise<number> {
  const response = await send(() =>
    fetch(uploadUrl, { method: "HEAD", headers, timeoutMs: OFFSET_TIMEOUT_MS, signal: upload.signal }),
  );
  if (!response.ok) throw await refusal(response);
  const offset = readOffset(response);
  if (offset === null || offset > upload.size) throw new TryFailed(null);
  return offset;
}

function readOffset(response: Response): number | null {
  const text = response.headers.get("upload-offset");
  return text !== null && OFFSET.test(text) ? Number(text) : null;
}

/** A network failure is retried; the caller's abort passes through. */
async function send(request: () => Promise<Response>): Promise<Response> {
  try {
    return await request();
  } catch (failure) {
    if (failure instanceof AppError && failure.code === "SERVER_UNREACHABLE") throw new TryFailed(null);
    throw failure;
  }
}

function isRetried(status: number): boolean {
  return status === 409 || status === 423 || status === 429 || status >= 500;
}

async function refusal(response: Response): Promise<TryFailed> {
  if (isRetried(response.status)) return new TryFailed(null);
  const text = await response.text().catch(() => "");
  const tooLarge = response.status === 413 || isTooLargeMessage(text);
  return new TryFailed(tooLarge ? new AppError("UPLOAD_TOO_LARGE") : storageFailure());
}

export function storageFailure(): AppError {
  return new AppError("STORAGE_FAILED");
}

/** A server text about the maximum size or a payload that is too large. */
export function isTooLargeMessage(text: string): boolean {
  return TOO_LARGE_TEXT.test(text);
}

function toFinal(failure: unknown): unknown {
  return failure instanceof TryFailed ? failure.final : failure;
}

/** Real time; a wait ends early when the network comes back or the signal aborts. */
export const browserClock: UploadClock = {
  now: () => Date.now(),
  wait: (ms, signal) =>
    new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        window.removeEventListener("online", done);
        signal?.removeEventListener("abort", done);
        resolve();
      };
      const timer = setTimeout(done, ms);
      window.addEventListener("online", done);
      signal?.addEventListener("abort", done);
    }),
};
