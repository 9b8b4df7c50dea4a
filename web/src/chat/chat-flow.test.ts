import { describe, expect, it, vi } from "vitest";
import type { ChatTransport } from "./chat-call";
import { attachmentOf } from "./attachments";
import { createChatFlow, type ChatHolder } from "./chat-flow";
import { CONTINUE_PROMPT } from "./chat-request";
import { newConversation, type AnswerTurn, type Attachment, type Conversation } from "./conversation";

const encoder = new TextEncoder();
const event = (name: string, data: object) => `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`;
const END = (promptId: string, status = "ok") => event("end", {
  promptId, status, inputTokens: 1, outputTokens: 1, cachedTokens: 0, tokensLeftToday: 9, answerSha256: "", model: "m",
});
const META = (promptId: string) => event("meta", { promptId, model: "m", provider: "openai", decision: "allowed" });

/** A server whose answers the test writes piece by piece; every request body is kept. */
function scriptedServer() {
  const bodies: Record<string, unknown>[] = [];
  const streams: ReadableStreamDefaultController<Uint8Array>[] = [];
  const transport: ChatTransport = {
    post: vi.fn(async (body: string, signal: AbortSignal) => {
      bodies.push(JSON.parse(body) as Record<string, unknown>);
      const stream = new ReadableStream<Uint8Array>({
        start(controller) {
          streams.push(controller);
          signal.addEventListener("abort", () => controller.error(signal.reason));
        },
      });
      return new Response(stream, { headers: { "content-type": "text/event-stream" } });
    }),
    errorCode: async () => "INTERNAL",
  };
  const write = (text: string) => streams.at(-1)!.enqueue(encoder.encode(text));
  return { transport, bodies, write, close: () => streams.at(-1)!.close() };
}

function holder(start: Conversation = newConversation()): ChatHolder & { answer(): AnswerTurn } {
  let chat = start;
  return {
    get: () => chat,
    set: (next) => {
      chat = next;
    },
    answer: () => chat.turns.at(-1) as AnswerTurn,
  };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the chat's actions", () => {
  it("asks in the chosen domain with the conversation so far, and fills the answer as its events come", async () => {
    const server = scriptedServer();
    const chat = holder();
    const flow = createChatFlow(chat, () => server.transport);
    flow.chooseDomain("QQV");
    const first = flow.send("What is a CAPA?");
    await settled();
    server.write(META("p1") + event("delta", { text: "A corrective " }));
    await vi.waitFor(() => expect(chat.answer()).toMatchObject({ text: "A corrective ", state: "streaming" }));
    server.write(event("delta", { text: "action." }) + END("p1"));
    await first;
    expect(chat.answer()).toMatchObject({ text: "A corrective action.", state: "ok", promptId: "p1" });
    expect(chat.get().running).toBeNull();

    const second = flow.send("And a deviation?");
    await settled();
    server.write(META("p2") + END("p2"));
    await second;
    const { conversationId, sessionId } = server.bodies[0] as { conversationId: string; sessionId: string };
    expect(server.bodies[1]).toEqual({
      conversationId, sessionId, domainId: "QQV", prompt: "And a deviation?", documents: [], images: [], fileRequest: false,
      mode: "chat", history: [{ role: "user", text: "What is a CAPA?" }, { role: "assistant", text: "A corrective action." }],
    });
  });

  it("stops an answer, ignores what the stopped request still brings, and continues it in the same answer", async () => {
    const server = scriptedServer();
    const chat = holder();
    const flow = createChatFlow(chat, () => server.transport);
    const asked = flow.send("List the line clearance checks");
    await settled();
    server.write(META("p1") + event("delta", { text: "1. Remove labels" }));
    await vi.waitFor(() => expect(chat.answer().text).toBe("1. Remove labels"));
    flow.stop();
    await asked;
    expect(chat.answer()).toMatchObject({ state: "stopped", text: "1. Remove labels", errorCode: null });

    const continued = flow.continueAnswer();
    await settled();
    expect(server.bodies[1]).toMatchObject({ prompt: CONTINUE_PROMPT, continueFrom: "p1" });
    server.write(META("p2") + event("delta", { text: "\n2. Clean the line" }) + END("p2"));
    await continued;
    expect(chat.get().turns).toHaveLength(2);
    expect(chat.answer()).toMatchObject({ state: "ok", text: "1. Remove labels\n2. Clean the line" });
  });

  it("ends an answer cut by the network or lacking its end as failed, and asks nothing without a server", async () => {
    const server = scriptedServer();
    const chat = holder();
    const flow = createChatFlow(chat, () => server.transport);
    const asked = flow.send("q");
    await settled();
    server.write(META("p1") + event("delta", { text: "half" }));
    server.close();
    await asked;
    expect(chat.answer()).toMatchObject({ state: "failed", errorCode: "SERVER_UNREACHABLE", text: "half" });

    const offline = holder();
    await createChatFlow(offline, () => null).send("q");
    expect(offline.answer()).toMatchObject({ state: "failed", errorCode: "NOT_ACTIVATED" });
  });

  it("starts a new chat in the same session and domain, dropping the running answer", async () => {
    const server = scriptedServer();
    const chat = holder();
    const flow = createChatFlow(chat, () => server.transport);
    flow.chooseDomain("HR");
    const before = chat.get();
    const asked = flow.send("q");
    await settled();
    flow.newChat();
    await asked;
    expect(chat.get()).toMatchObject({ sessionId: before.sessionId, domainId: "HR", turns: [], running: null });
    expect(chat.get().id).not.toBe(before.id);
  });

  const doc = (uploadId: string): Attachment => ({
    uploadId, name: `${uploadId}.txt`, content: { kind: "document", text: `text of ${uploadId}` }, upload: { id: uploadId },
  });
  const image = (uploadId: string): Attachment => ({
    uploadId, name: `${uploadId}.png`, content: { kind: "image", mediaType: "image/png", base64: "iVBORw0KGgo=" }, upload: {},
  });

  it("sends the attached documents and images with every question until they are removed or a New chat starts", async () => {
    const server = scriptedServer();
    const chat = holder();
    const flow = createChatFlow(chat, () => server.transport);
    expect([flow.attach(doc("u1")), flow.attach(image("u2")), flow.attach(doc("u1"))]).toEqual([null, null, null]);
    const answered = async (prompt: string, promptId: string) => {
      const asked = flow.send(prompt);
      await settled();
      server.write(META(promptId) + event("delta", { text: "ok" }) + END(promptId));
      await asked;
    };
    await answered("Summarise the file", "p1");
    await answered("And the picture?", "p2");
    for (const body of server.bodies) {
      expect(body).toMatchObject({
        documents: [{ uploadId: "u1", name: "u1.txt", text: "text of u1" }],
        images: [{ uploadId: "u2", mediaType: "image/png", base64: "iVBORw0KGgo=" }],
      });
    }
    flow.detach("u1");
    await answered("Only the picture now", "p3");
    expect(server.bodies[2]).toMatchObject({ documents: [], images: [{ uploadId: "u2" }] });
    flow.newChat();
    expect(chat.get().attachments).toEqual([]);
  });

  it("refuses an eleventh document or image, files that one request cannot hold, and a document too long to send", () => {
    const flow = createChatFlow(holder(), () => null);
    for (let index = 0; index < 10; index += 1) {
      expect(flow.attach(doc(`d${index}`))).toBeNull();
      expect(flow.attach(image(`i${index}`))).toBeNull();
    }
    expect([flow.attach(doc("d10")), flow.attach(image("i10"))]).toEqual(["too_many", "too_many"]);

    const big = (uploadId: string): Attachment => ({ ...image(uploadId), content: { kind: "image", mediaType: "image/jpeg", base64: "A".repeat(3_145_728) } });
    const roomy = createChatFlow(holder(), () => null);
    expect([roomy.attach(big("b1")), roomy.attach(big("b2")), roomy.attach(doc("d1"))]).toEqual([null, null, "too_large"]);

    const upload = { id: "u9", file_name: "long.txt" };
    const text = (length: number) => ({ upload, fileName: "long.txt", content: { kind: "document" as const, text: "a".repeat(length) } });
    expect(attachmentOf(text(2_000_000))?.uploadId).toBe("u9");
    expect(attachmentOf(text(2_000_001))).toBeNull();
  });

  it("starts a mail chat as a file request and hands over an answer that ended with a described file", async () => {
    const server = scriptedServer();
    const chat = holder();
    const files: AnswerTurn[] = [];
    const flow = createChatFlow(chat, () => server.transport, (answer) => files.push(answer));
    flow.attach(doc("u1"));
    const email = { type: "email", title: "Shift change", email: { subject: "Shift change", body: "Dear team" } };
    const asked = flow.start("Write a mail about the shift change.", { mode: "mail", fileRequest: true });
    await settled();
    expect(server.bodies[0]).toMatchObject({ mode: "mail", fileRequest: true, documents: [], history: [] });
    server.write(META("p1") + event("delta", { text: "Here is the draft." }) + event("export", { export: email }) + END("p1"));
    await asked;
    expect(files).toEqual([expect.objectContaining({ promptId: "p1", exportJson: email, text: "Here is the draft." })]);

    // An answer that stops early hands nothing over, even with a description.
    const again = flow.send("Shorter, please");
    await settled();
    server.write(META("p2") + event("export", { export: email }));
    flow.stop();
    await again;
    expect(files).toHaveLength(1);
    expect(server.bodies[1]).toMatchObject({ mode: "mail", fileRequest: true });
  });
});
