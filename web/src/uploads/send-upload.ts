import { AppError, errorCode, errorMessage } from "../host/app-error";
import { readRange } from "../host/ranged-reader";
import { asNumber, asObject, asString, isObject } from "../host/validate";
import { browserClock, PIECE_BYTES, type UploadClock } from "../server/resumable-upload";
import type { ServerClient } from "../server/server-client";
import { ServerRefusal } from "../server/server-error";
import type { CheckedFile } from "./file-check";
import { bytesText } from "./local-check";
import { SEND_MESSAGES, type UploadStage } from "./texts";
import { uploadWindowMs } from "./upload-window";

const CHECKED_AFTER_BYTES = 67_108_864;
const VERIFY_PAUSE_MS = 5_000;
const CONFIRM_GRACE_MS = 60_000;
const CONFIRM_MOST_MS = 120_000;
const RETRY_WAITS_MS = [1_000, 3_000, 5_000, 10_000, 20_000, 30_000];
const RETRIED_CODES = new Set(["SERVER_UNREACHABLE", "INTERNAL", "RATE_LIMITED", "BAD_RESPONSE"]);
/** Refusals after which the server keeps or has no upload to discard. */
const KEPT_CODES = new Set(["FORBIDDEN", "UPLOAD_DAMAGED", "UPLOAD_TYPE"]);
const BUCKET = "uploads";

export interface UploadRequest {
  file: CheckedFile;
  password: string;
  reason: string;
  description: string;
  onStage(stage: UploadStage): void;
  onProgress(doneBytes: number, totalBytes: number): void;
  signal: AbortSignal;
}


export type UploadServer = Pick<ServerClient, "callFunction" | "uploadFile" | "maxUploadSize">;

export type UploadOutcome =
  | { ok: true; upload: Record<string, unknown> }
  /** `chooseAgain`: the file itself must be picked again; otherwise the same file may be sent again. */
  | { ok: false; message: string; chooseAgain: boolean };

/** A failure with the message the dialog shows. */
class Stop extends Error {
  constructor(
    readonly shown: string,
    readonly code: string,
  ) {
    super(shown);
  }
}

/** The host could not read the file again while it was being sent. */
class ReadAgainFailed extends Error {}

interface Prepared {
  uploadId: string;
  path: string;
  signedUploadToken: string;
}

const readGrant = (answer: unknown) => asString(asObject(answer).uploadToken);

function readPrepared(answer: unknown): Prepared {
  const body = asObject(answer);
  return { uploadId: asString(body.uploadId), path: asString(body.path), signedUploadToken: asString(body.signedUploadToken) };
}

function readProgress(answer: unknown) {
  const body = asObject(answer);
  if (typeof body.done !== "boolean") throw new AppError("BAD_RESPONSE");
  return { checkedBytes: asNumber(body.checkedBytes), done: body.done };
}

function readConfirmed(answer: unknown): Record<string, unknown> {
  const upload = asObject(answer).upload;
  if (!isObject(upload)) throw new AppError("BAD_RESPONSE");
  return upload;
}

function shownFor(failure: unknown): Stop {
  if (failure instanceof Stop) return failure;
  const code = errorCode(failure);
  if (code === "FORBIDDEN") return new Stop(SEND_MESSAGES.forbidden, code);
  if (code === "UPLOAD_DAMAGED") return new Stop(SEND_MESSAGES.damaged, code);
  if (code === "UPLOAD_TYPE") return new Stop(SEND_MESSAGES.type, code);
  return new Stop(errorMessage(failure), code);
}

/**
 * Sends a checked file: the Level-2 password, preparing, the bytes, the server's fingerprint check and the
 * confirmation. Any failure after preparing, except the server's own refusals, discards the upload there.
 */
export async function sendUpload(
  server: UploadServer,
  request: UploadRequest,
  clock: UploadClock = browserClock,
): Promise<UploadOutcome> {
  const { file, signal } = request;
  let prepared: Prepared | null = null;
  let uploadToken = "";
  const call = <T>(name: string, body: object, read: (answer: unknown) => T) =>
    server.callFunction(name, body, read, { signal });
  const stopIfCancelled = () => {
    if (signal.aborted) throw new Stop(SEND_MESSAGES.cancelled, "CANCELLED");
  };

  /** Runs `attempt` again after the waits while it fails with a passing fault, until `deadline`. */
  const withRetries = async <T>(attempt: () => Promise<T>, deadline: number): Promise<T> => {
    for (let failures = 0; ; failures++) {
      try {
        return await attempt();
      } catch (failure) {
        stopIfCancelled();
        const waitMs = RETRY_WAITS_MS[Math.min(failures, RETRY_WAITS_MS.length - 1)]!;
        if (!RETRIED_CODES.has(errorCode(failure)) || clock.now() + waitMs > deadline) throw failure;
        await clock.wait(waitMs, signal);
        stopIfCancelled();
      }
    }
  };

  const waitForCheck = async (upload: Prepared, windowEnd: number) => {
    request.onStage("verify");
    let checked = -1;
    for (;;) {
      const progress = await withRetries(
        () => call("register-upload", { action: "verify", uploadToken, uploadId: upload.uploadId }, readProgress),
        windowEnd,
      );
      if (progress.done) return;
      if (progress.checkedBytes <= checked) {
        if (clock.now() + VERIFY_PAUSE_MS > windowEnd) throw new Stop(SEND_MESSAGES.stillChecking, "UPLOAD_CHECKING");
        await clock.wait(VERIFY_PAUSE_MS, signal);
        stopIfCancelled();
      }
      checked = Math.max(checked, progress.checkedBytes);
    }
  };

  try {
    request.onStage("level2");
    let serverLimit: number | null = null;
    if (file.sizeBytes > PIECE_BYTES) {
      serverLimit = await server.maxUploadSize();
      if (serverLimit !== null && file.sizeBytes > serverLimit) {
        throw new Stop(SEND_MESSAGES.serverLimit(bytesText(serverLimit)), "UPLOAD_TOO_LARGE");
      }
    }
    try {
      uploadToken = await call("verify-level2", { password: request.password }, readGrant);
    } catch (failure) {
      const left = failure instanceof ServerRefusal ? failure.fields.attemptsLeft : undefined;
      if (errorCode(failure) === "LEVEL2_INVALID" && typeof left === "number" && left >= 1 && left <= 4) {
        throw new Stop(SEND_MESSAGES.attemptsLeft(errorMessage(failure), left), "LEVEL2_INVALID");
      }
      throw failure;
    }
    stopIfCancelled();

    request.onStage("prepare");
    const upload = await call(
      "register-upload",
      {
        action: "prepare",
        uploadToken,
        fileName: file.fileName,
        mimeType: file.entry.mimeType,
        sizeBytes: file.sizeBytes,
        sha256: file.sha256,
      },
      readPrepared,
    );
    prepared = upload;
    const windowEnd = clock.now() + uploadWindowMs(file.sizeBytes);
    stopIfCancelled();

    request.onStage("upload");
    try {
      await server.uploadFile({
        signedToken: upload.signedUploadToken,
        bucketName: BUCKET,
        objectName: upload.path,
        contentType: file.entry.mimeType,
        size: file.sizeBytes,
        readPiece: (offset, length) =>
          readRange(file.reader, offset, length).catch(() => {
            throw new ReadAgainFailed();
          }),
        onProgress: (sent) => request.onProgress(sent, file.sizeBytes),
        signal,
        retryUntil: windowEnd,
      });
    } catch (failure) {
      stopIfCancelled();
      if (failure instanceof ReadAgainFailed) throw new Stop(SEND_MESSAGES.readAgain, "IO");
      if (errorCode(failure) === "UPLOAD_TOO_LARGE") {
        throw new Stop(SEND_MESSAGES.serverLimit(serverLimit === null ? null : bytesText(serverLimit)), "UPLOAD_TOO_LARGE");
      }
      throw new Stop(SEND_MESSAGES.storage, "STORAGE_FAILED");
    }

    if (file.sizeBytes > CHECKED_AFTER_BYTES) await waitForCheck(upload, windowEnd);

    request.onStage("confirm");
    const confirmEnd = Math.min(windowEnd + CONFIRM_GRACE_MS, clock.now() + CONFIRM_MOST_MS);
    const confirmBody = {
      action: "confirm",
      uploadToken,
      uploadId: upload.uploadId,
      reason: request.reason,
      description: request.description,
    };
    for (;;) {
      try {
        const record = await withRetries(() => call("register-upload", confirmBody, readConfirmed), confirmEnd);
        return { ok: true, upload: record };
      } catch (failure) {
        stopIfCancelled();
        if (errorCode(failure) !== "UPLOAD_CHECKING") throw failure;
        await waitForCheck(upload, windowEnd);
        request.onStage("confirm");
      }
    }
  } catch (failure) {
    const stop = signal.aborted ? new Stop(SEND_MESSAGES.cancelled, "CANCELLED") : shownFor(failure);
    if (prepared && !KEPT_CODES.has(stop.code)) {
      // Not awaited: the user sees the failure at once, and the server drops a record nobody confirms anyway.
      void server
        .callFunction("register-upload", { action: "discard", uploadToken, uploadId: prepared.uploadId }, () => null)
        .catch(() => {});
    }
    return { ok: false, message: stop.shown, chooseAgain: stop.code === "IO" };
  }
}
