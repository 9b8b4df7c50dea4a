import { AppError } from "../host/app-error";
import { askChat, type ChatTransport } from "./chat-call";
import type { ChatRequest } from "./chat-request";
import {
  applyEvent,
  ask,
  attach,
  detach,
  continuation,
  fail,
  historyOf,
  newConversation,
  resume,
  settle,
  stop,
  type AnswerTurn,
  type AttachRefusal,
  type Attachment,
  type ChatStart,
  type Conversation,
} from "./conversation";
import { DOMAIN_CODES } from "./domains";

/** Where the conversation lives while the page runs (the application state). */
export interface ChatHolder {
  get(): Conversation;
  set(next: Conversation): void;
}

export interface ChatFlow {
  /** Asks `prompt` in the conversation's domain; ignored while an answer is streaming. */
  send(prompt: string, kind?: Pick<ChatRequest, "fileRequest" | "mode">): Promise<void>;
  /** Goes on with the last answer where it stopped or was cut off. */
  continueAnswer(): Promise<void>;
  stop(): void;
  /** Switches the domain and asks `prompt` there, as a refusal's suggested domain offers. */
  askIn(domainId: string, prompt: string): Promise<void>;
  chooseDomain(domainId: string | null): void;
  newChat(): void;
  /** Opens a new chat in `start`'s mode and asks `prompt` there. */
  start(prompt: string, start: ChatStart): Promise<void>;
  /** Lets a file go with the chat's questions; says why when it cannot. */
  attach(attachment: Attachment): AttachRefusal;
  detach(uploadId: string): void;
}

/**
 * The chat's actions over the conversation in `chat`, each question sent through the server's transport.
 * `onFile` hears of an answer that ended well with a file described for building.
 */
export function createChatFlow(
  chat: ChatHolder,
  transport: () => ChatTransport | null,
  onFile: (answer: AnswerTurn) => void = () => {},
): ChatFlow {
  async function run(started: Conversation, running: AbortController, request: ChatRequest): Promise<void> {
    chat.set(started);
    // Events of a request the user has since stopped or replaced change nothing.
    const mine = () => chat.get().running === running;
    const server = transport();
    try {
      if (server === null) throw new AppError("NOT_ACTIVATED");
      await askChat(server, request, DOMAIN_CODES, (event) => {
        if (mine()) chat.set(applyEvent(chat.get(), event));
      }, running.signal);
      if (!mine()) return;
      chat.set(settle(chat.get()));
      const answer = chat.get().turns.at(-1);
      if (answer?.role === "assistant" && answer.state === "ok" && answer.exportJson !== null) onFile(answer);
    } catch (failure) {
      if (!mine()) return;
      chat.set(fail(chat.get(), failure instanceof AppError ? failure.code : "INTERNAL"));
    }
  }

  const requestOf = (conversation: Conversation, fields: Pick<ChatRequest, "prompt" | "history"> & Partial<ChatRequest>): ChatRequest => ({
    conversationId: conversation.id,
    sessionId: conversation.sessionId,
    ...(conversation.domainId === null ? {} : { domainId: conversation.domainId }),
    documents: conversation.attachments.flatMap(({ uploadId, name, content }) =>
      content.kind === "document" ? [{ uploadId, name, text: content.text }] : []),
    images: conversation.attachments.flatMap(({ uploadId, content }) =>
      content.kind === "image" ? [{ uploadId, mediaType: content.mediaType, base64: content.base64 }] : []),
    fileRequest: conversation.fileRequest,
    mode: conversation.mode,
    ...fields,
  });

  const flow: ChatFlow = {
    async send(prompt, kind) {
      const conversation = chat.get();
      if (conversation.running !== null || prompt.trim() === "") return;
      const running = new AbortController();
      const request = requestOf(conversation, { prompt, history: historyOf(conversation), ...kind });
      await run(ask(conversation, prompt, running), running, request);
    },
    async continueAnswer() {
      const conversation = chat.get();
      const next = continuation(conversation);
      if (next === null) return;
      const running = new AbortController();
      await run(resume(conversation, running), running, requestOf(conversation, next));
    },
    stop() {
      chat.set(stop(chat.get()));
    },
    async askIn(domainId, prompt) {
      flow.chooseDomain(domainId);
      await flow.send(prompt);
    },
    chooseDomain(domainId) {
      const conversation = chat.get();
      if (conversation.running === null) chat.set({ ...conversation, domainId });
    },
    newChat() {
      const conversation = chat.get();
      conversation.running?.abort();
      chat.set(newConversation(conversation));
    },
    async start(prompt, start) {
      const conversation = chat.get();
      conversation.running?.abort();
      chat.set(newConversation(conversation, start));
      await flow.send(prompt);
    },
    attach(attachment) {
      const { next, refusal } = attach(chat.get(), attachment);
      chat.set(next);
      return refusal;
    },
    detach(uploadId) {
      chat.set(detach(chat.get(), uploadId));
    },
  };
  return flow;
}
