import { afterEach, describe, expect, it, vi } from "vitest";
import { askChat, type ChatTransport } from "./chat-call";
import { CHAT_TIMEOUT_MS } from "./chat-deadline";
import type { ChatEvent } from "./chat-events";
import type { ChatRequest } from "./chat-request";
import { DOMAIN_CODES } from "./domains";

afterEach(() => vi.useRealTimers());

const request: ChatRequest = {
  conversationId: "c1", sessionId: "s1", prompt: "Which form records a deviation?", history: [], documents: [],
  images: [], fileRequest: false,
};
const END = `event: end\ndata: ${JSON.stringify({
  promptId: "p1", status: "ok", inputTokens: 1, outputTokens: 2, cachedTokens: 0, tokensLeftToday: 9, answerSha256: "", model: "m",
})}\n\n`;

function transport(answer: (signal: AbortSignal) => Response | Promise<Response>): ChatTransport & { post: ReturnType<typeof vi.fn> } {
  return {
    post: vi.fn((_body: string, signal: AbortSignal) => Promise.resolve(answer(signal))),
    errorCode: async (response) => ((await response.json()) as { error: { code: string } }).error.code,
  };
}

const sse = (body: BodyInit, status = 200, type = "text/event-stream") =>
  new Response(body, { status, headers: { "content-type": type } });

describe("asking the chat", () => {
  it("sends the request once with the long time-out and reads its events", async () => {
    const server = transport(() => sse(`event: delta\ndata: {"text":"Form QA-7."}\n\n${END}`));
    const events: ChatEvent[] = [];
    expect(await askChat(server, request, DOMAIN_CODES, (event) => events.push(event))).toEqual({ ended: true, invalid: 0 });
    expect(events.map((event) => event.name)).toEqual(["delta", "end"]);
    expect(server.post).toHaveBeenCalledWith(JSON.stringify(request), expect.any(AbortSignal), CHAT_TIMEOUT_MS);
  });

  it("refuses a request over its limits without sending it", async () => {
    const server = transport(() => sse(END));
    await expect(askChat(server, { ...request, prompt: "x".repeat(20_001) }, DOMAIN_CODES, () => undefined))
      .rejects.toMatchObject({ code: "BAD_REQUEST" });
    expect(server.post).not.toHaveBeenCalled();
  });

  it("takes only an event stream, and gives the chat's own messages for refused calls", async () => {
    const cancel = vi.fn();
    const json = new ReadableStream({ start: (c) => c.enqueue(new TextEncoder().encode("{}")), cancel });
    await expect(askChat(transport(() => sse(json, 200, "application/json")), request, DOMAIN_CODES, () => undefined))
      .rejects.toMatchObject({ code: "BAD_RESPONSE" });
    expect(cancel).toHaveBeenCalled();
    const refusal = (code: string, status: number) => transport(() => Response.json({ ok: false, error: { code } }, { status }));
    await expect(askChat(refusal("FORBIDDEN", 403), request, DOMAIN_CODES, () => undefined)).rejects.toMatchObject({
      code: "FORBIDDEN", message: "AI is not available for this department. Please contact your Administrator.",
    });
    await expect(askChat(refusal("BAD_SIGNATURE", 401), request, DOMAIN_CODES, () => undefined)).rejects.toMatchObject({
      code: "BAD_SIGNATURE", message: "Your session has ended. Please sign in again.",
    });
  });

  it("ends a dropped connection with SERVER_UNREACHABLE and a stop with the caller's abort", async () => {
    const dropping = new ReadableStream({
      start(controller) {
        controller.enqueue(new TextEncoder().encode('event: delta\ndata: {"text":"a"}\n\n'));
        controller.error(new TypeError("network error"));
      },
    });
    await expect(askChat(transport(() => sse(dropping)), request, DOMAIN_CODES, () => undefined))
      .rejects.toMatchObject({ code: "SERVER_UNREACHABLE" });
    const stop = new AbortController();
    const stopped = new DOMException("stopped", "AbortError");
    const hanging = transport((signal) => sse(new ReadableStream({
      start: (controller) => signal.addEventListener("abort", () => controller.error(signal.reason)),
    })));
    const asked = askChat(hanging, request, DOMAIN_CODES, () => undefined, stop.signal);
    stop.abort(stopped);
    await expect(asked).rejects.toBe(stopped);
  });

  it("reports TIMEOUT from its own timer when the answer takes too long", async () => {
    vi.useFakeTimers();
    const slow = transport((signal) => new Promise<Response>((_resolve, reject) => {
      // The server client turns its abort into a network failure, as a fetch under a time-out does.
      signal.addEventListener("abort", () => reject(new TypeError("aborted")));
    }));
    const asked = askChat(slow, request, DOMAIN_CODES, () => undefined);
    const outcome = expect(asked).rejects.toMatchObject({
      code: "TIMEOUT", message: "The answer took too long and was stopped. Try a shorter question.",
    });
    await vi.advanceTimersByTimeAsync(CHAT_TIMEOUT_MS);
    await outcome;
  });
});
