import { AppError } from "../host/app-error";
import { messageOfCode } from "../host/error-codes";
import { chatDeadline, CHAT_TIMEOUT_MS } from "./chat-deadline";
import type { ChatEvent } from "./chat-events";
import { chatRequestBody, type ChatRequest } from "./chat-request";
import { CALL_FAILURE_MESSAGES } from "./chat-texts";
import { readAnswer, type StreamOutcome } from "./read-answer";

/** How the chat reaches the company server's "ai-chat" function; the server client provides it. */
export interface ChatTransport {
  /** Sends the body with the chat's headers, under the given time-out and abort signal. */
  post(body: string, signal: AbortSignal, timeoutMs: number): Promise<Response>;
  /** The server's code for a failed answer. */
  errorCode(response: Response): Promise<string>;
}

const EVENT_STREAM = /^text\/event-stream/i;

/**
 * Asks one question and reads its answer, calling `onEvent` per event. Fails with "BAD_REQUEST" before
 * sending, with the server's code, "BAD_RESPONSE", "TIMEOUT" or "SERVER_UNREACHABLE"; the caller's abort
 * passes through.
 */
export async function askChat(
  transport: ChatTransport,
  request: ChatRequest,
  domainCodes: readonly string[],
  onEvent: (event: ChatEvent) => void,
  signal?: AbortSignal,
): Promise<StreamOutcome> {
  const body = chatRequestBody(request, domainCodes);
  if (body instanceof AppError) throw body;
  const deadline = chatDeadline(signal);
  try {
    const response = await transport.post(body, deadline.signal, CHAT_TIMEOUT_MS);
    if (!response.ok) {
      const code = await transport.errorCode(response);
      throw new AppError(code, CALL_FAILURE_MESSAGES[code] ?? messageOfCode(code));
    }
    if (!EVENT_STREAM.test(response.headers.get("content-type") ?? "") || response.body === null) {
      await response.body?.cancel().catch(() => undefined);
      throw new AppError("BAD_RESPONSE");
    }
    return await readAnswer(response.body, onEvent);
  } catch (failure) {
    throw deadline.explain(failure);
  } finally {
    deadline.clear();
  }
}
