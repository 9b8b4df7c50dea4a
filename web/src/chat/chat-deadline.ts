import { AppError } from "../host/app-error";

export const CHAT_TIMEOUT_MS = 180_000;
export const TIMEOUT_MESSAGE = "The answer took too long and was stopped. Try a shorter question.";

export interface ChatDeadline {
  /** Aborts when the caller aborts or the chat's own time runs out. */
  signal: AbortSignal;
  /** What a failure of the request or its stream means for the user. */
  explain(failure: unknown): unknown;
  clear(): void;
}

/**
 * The chat keeps its own timer, so a time-out is told apart from a dropped connection (which the client
 * reports as "SERVER_UNREACHABLE") and from the caller's own stop, which passes through unchanged.
 */
export function chatDeadline(caller: AbortSignal | undefined, ms: number = CHAT_TIMEOUT_MS): ChatDeadline {
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort(new AppError("TIMEOUT", TIMEOUT_MESSAGE));
  }, ms);
  const onCallerAbort = () => controller.abort(caller?.reason);
  if (caller?.aborted) onCallerAbort();
  else caller?.addEventListener("abort", onCallerAbort, { once: true });
  return {
    signal: controller.signal,
    explain(failure) {
      if (timedOut) return new AppError("TIMEOUT", TIMEOUT_MESSAGE);
      if (caller?.aborted) return failure;
      if (failure instanceof AppError) return failure;
      return new AppError("SERVER_UNREACHABLE");
    },
    clear() {
      clearTimeout(timer);
      caller?.removeEventListener("abort", onCallerAbort);
    },
  };
}
