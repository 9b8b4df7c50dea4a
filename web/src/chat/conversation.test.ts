import { describe, expect, it } from "vitest";
import type { ChatEvent } from "./chat-events";
import { CONTINUE_PROMPT } from "./chat-request";
import { applyEvent, ask, continuation, fail, historyOf, newConversation, resume, settle, stop, type Conversation } from "./conversation";

const meta = (promptId: string): ChatEvent =>
  ({ name: "meta", data: { promptId, model: "m", provider: "openai", decision: "allowed" } });
const delta = (text: string): ChatEvent => ({ name: "delta", data: { text } });
const end = (promptId: string, status: "ok" | "stopped" = "ok"): ChatEvent => ({
  name: "end",
  data: { promptId, status, inputTokens: 1, outputTokens: 1, cachedTokens: 0, tokensLeftToday: 5, answerSha256: "", model: "m" },
});
const play = (conversation: Conversation, events: ChatEvent[]) => events.reduce(applyEvent, conversation);

describe("a conversation", () => {
  it("stops an answer, keeps what came, and continues it in the same answer", () => {
    const running = new AbortController();
    let chat = play(ask(newConversation(), "Explain CAPA", running), [meta("p1"), delta("Step one")]);
    expect(continuation(chat)).toBeNull();
    chat = stop(chat);
    expect(running.signal.aborted).toBe(true);
    expect(chat.turns[1]).toMatchObject({ state: "stopped", text: "Step one", promptId: "p1" });
    expect(continuation(chat)).toEqual({
      prompt: CONTINUE_PROMPT,
      continueFrom: "p1",
      history: [{ role: "user", text: "Explain CAPA" }, { role: "assistant", text: "Step one" }],
    });
    chat = settle(play(resume(chat, new AbortController()), [meta("p2"), delta(", step two"), end("p2")]));
    expect(chat.turns).toHaveLength(2);
    expect(chat.turns[1]).toMatchObject({ state: "ok", text: "Step one, step two", promptId: "p2" });
    expect(continuation(chat)).toBeNull();
  });

  it("offers to continue an answer that was cut off", () => {
    const cut: ChatEvent = { name: "notice", data: { kind: "cut_off", text: "The answer reached its length limit." } };
    const chat = settle(play(ask(newConversation(), "q", new AbortController()), [meta("p1"), delta("long"), cut, end("p1")]));
    expect(continuation(chat)?.continueFrom).toBe("p1");
  });

  it("leaves refused and failed questions out of the history it sends", () => {
    const refusal: ChatEvent = { name: "refusal", data: { decision: "blocked", stage: "rules", message: "No." } };
    let chat = settle(play(ask(newConversation(), "ok question", new AbortController()), [meta("p1"), delta("answer"), end("p1")]));
    chat = settle(play(ask(chat, "refused question", new AbortController()), [refusal, end("p2")]));
    expect(chat.turns[3]).toMatchObject({ state: "refused", refusal: refusal.data });
    chat = fail(ask(chat, "dropped question", new AbortController()), "SERVER_UNREACHABLE");
    expect(chat.turns[5]).toMatchObject({ state: "failed", errorCode: "SERVER_UNREACHABLE" });
    expect(historyOf(chat)).toEqual([{ role: "user", text: "ok question" }, { role: "assistant", text: "answer" }]);
    expect(continuation(chat)).toBeNull();
  });

  it("counts a stream that closed without its end as failed, and sends at most forty turns", () => {
    let chat = newConversation();
    for (let i = 0; i < 25; i += 1) chat = settle(play(ask(chat, `q${i}`, new AbortController()), [delta(`a${i}`), end(`p${i}`)]));
    const history = historyOf(chat);
    expect(history).toHaveLength(40);
    expect(history[0]).toEqual({ role: "user", text: "q5" });
    chat = settle(play(ask(chat, "last", new AbortController()), [delta("half")]));
    expect(chat.turns.at(-1)).toMatchObject({ state: "failed", errorCode: "SERVER_UNREACHABLE", text: "half" });
    expect(chat.running).toBeNull();
  });
});
