import type { ChatEvent, EndStatus, RefusalEvent } from "./chat-events";
import { CONTINUE_PROMPT, LIMITS, type HistoryTurn } from "./chat-request";

export interface QuestionTurn {
  role: "user";
  text: string;
}

export type AnswerState = "streaming" | EndStatus | "refused" | "failed";

export interface AnswerTurn {
  role: "assistant";
  text: string;
  state: AnswerState;
  promptId: string | null;
  notices: { kind: string; text: string }[];
  refusal: RefusalEvent | null;
  /** The code of an answer error or of a failed request. */
  errorCode: string | null;
  /** The file the answer describes for building on this PC; null when it sent none. */
  exportJson: Record<string, unknown> | null;
}

export type ConversationTurn = QuestionTurn | AnswerTurn;

export type ChatMode = "chat" | "mail";

/** An uploaded file that goes with every question of the chat until it is removed. */
export interface Attachment {
  uploadId: string;
  name: string;
  content: { kind: "document"; text: string } | { kind: "image"; mediaType: "image/png" | "image/jpeg"; base64: string };
  /** The stored upload, for its preview. */
  upload: Readonly<Record<string, unknown>>;
}

/** How a chat is started: plain questions, or a file or a mail draft asked for (Quick Create). */
export interface ChatStart {
  mode: ChatMode;
  fileRequest: boolean;
}

export interface Conversation {
  id: string;
  /** One id for every conversation of a signed-in session. */
  sessionId: string;
  /** The domain chosen to ask in; null leaves it to the user's own. */
  domainId: string | null;
  turns: readonly ConversationTurn[];
  mode: ChatMode;
  /** The questions ask for a file built from the answer. */
  fileRequest: boolean;
  attachments: readonly Attachment[];
  /** Aborts the chat request that is running, if any. */
  running: AbortController | null;
}

/**
 * An empty conversation without attachments; "New chat" keeps the session and the chosen domain of the one it
 * replaces.
 */
export function newConversation(
  previous?: Pick<Conversation, "sessionId" | "domainId">,
  start: ChatStart = { mode: "chat", fileRequest: false },
): Conversation {
  return {
    id: crypto.randomUUID(),
    sessionId: previous?.sessionId ?? crypto.randomUUID(),
    domainId: previous?.domainId ?? null,
    turns: [],
    ...start,
    attachments: [],
    running: null,
  };
}

const lastAnswer = (conversation: Conversation): AnswerTurn | null => {
  const last = conversation.turns.at(-1);
  return last?.role === "assistant" ? last : null;
};

function withLastAnswer(conversation: Conversation, change: (answer: AnswerTurn) => AnswerTurn): Conversation {
  const answer = lastAnswer(conversation);
  if (answer === null) return conversation;
  return { ...conversation, turns: [...conversation.turns.slice(0, -1), change(answer)] };
}

const emptyAnswer = (): AnswerTurn => ({
  role: "assistant", text: "", state: "streaming", promptId: null, notices: [], refusal: null, errorCode: null,
  exportJson: null,
});

/** What the server hears as the conversation so far: the answered turns, the latest forty. */
export function historyOf(conversation: Conversation): HistoryTurn[] {
  const turns: HistoryTurn[] = [];
  for (let index = 0; index < conversation.turns.length; index += 1) {
    const turn = conversation.turns[index];
    const answer = conversation.turns[index + 1];
    // A question that was refused or failed, and its answer, are not part of what was said.
    if (turn.role === "user" && (answer?.role !== "assistant" || answer.text === "")) {
      index += 1;
      continue;
    }
    turns.push({ role: turn.role, text: turn.text });
  }
  return turns.slice(-LIMITS.historyTurns);
}

/** Asks a question: it and an empty answer that the stream fills join the conversation. */
export function ask(conversation: Conversation, prompt: string, running: AbortController): Conversation {
  return { ...conversation, turns: [...conversation.turns, { role: "user", text: prompt }, emptyAnswer()], running };
}

/** Takes one event of the answer into the answer being streamed. */
export function applyEvent(conversation: Conversation, event: ChatEvent): Conversation {
  return withLastAnswer(conversation, (answer) => {
    switch (event.name) {
      case "meta":
        return { ...answer, promptId: event.data.promptId };
      case "delta":
        return { ...answer, text: answer.text + event.data.text };
      case "notice":
        return { ...answer, notices: [...answer.notices, event.data] };
      case "refusal":
        return { ...answer, state: "refused", refusal: event.data };
      case "error":
        return { ...answer, state: "error", errorCode: event.data.code };
      case "end":
        return {
          ...answer,
          promptId: event.data.promptId,
          state: answer.state === "refused" || answer.state === "error" ? answer.state : event.data.status,
        };
      case "export":
        return { ...answer, exportJson: event.data.export };
    }
  });
}

/** The user stopped the answer: what came so far stays, and it may be continued. */
export function stop(conversation: Conversation): Conversation {
  conversation.running?.abort();
  return settle(withLastAnswer(conversation, (answer) =>
    answer.state === "streaming" ? { ...answer, state: "stopped" } : answer));
}

/** The request or its stream failed with `code` before the answer ended. */
export function fail(conversation: Conversation, code: string): Conversation {
  return settle(withLastAnswer(conversation, (answer) =>
    answer.state === "streaming" ? { ...answer, state: "failed", errorCode: code } : answer));
}

/** The request is over; an answer whose stream closed without an end counts as failed. */
export function settle(conversation: Conversation): Conversation {
  const settled = withLastAnswer(conversation, (answer) =>
    answer.state === "streaming" ? { ...answer, state: "failed", errorCode: "SERVER_UNREACHABLE" } : answer);
  return { ...settled, running: null };
}

/** The answer that "Continue" would go on with: the last one, stopped or cut off, with its prompt id. */
export function continuable(conversation: Conversation): AnswerTurn | null {
  const answer = lastAnswer(conversation);
  if (conversation.running !== null || answer === null || answer.promptId === null || answer.text === "") return null;
  const cutOff = answer.notices.some((notice) => notice.kind === "cut_off");
  return answer.state === "stopped" || (answer.state === "ok" && cutOff) ? answer : null;
}

/** The prompt, the continued answer's id and the history for continuing, or null when there is nothing to continue. */
export function continuation(conversation: Conversation):
  { prompt: string; continueFrom: string; history: HistoryTurn[] } | null {
  const answer = continuable(conversation);
  if (answer === null) return null;
  return { prompt: CONTINUE_PROMPT, continueFrom: answer.promptId as string, history: historyOf(conversation) };
}

/** Continuing streams into the same answer, so the user reads one answer. */
export function resume(conversation: Conversation, running: AbortController): Conversation {
  if (continuable(conversation) === null) return conversation;
  return { ...withLastAnswer(conversation, (answer) => ({ ...answer, state: "streaming", notices: [] })), running };
}

/** Why a file cannot join the chat's attachments, or null when it joined. */
export type AttachRefusal = "too_many" | "too_large" | null;

const contentBytes = (attachment: Attachment) =>
  new TextEncoder().encode(attachment.content.kind === "document" ? JSON.stringify(attachment.content.text) : attachment.content.base64).length;

/**
 * Adds an attachment; a chat carries at most ten documents and ten images, each upload once, and no more than
 * one request can hold.
 */
export function attach(conversation: Conversation, attachment: Attachment): { next: Conversation; refusal: AttachRefusal } {
  if (conversation.attachments.some((known) => known.uploadId === attachment.uploadId)) return { next: conversation, refusal: null };
  const limit = attachment.content.kind === "document" ? LIMITS.documents : LIMITS.images;
  const same = conversation.attachments.filter((known) => known.content.kind === attachment.content.kind).length;
  if (same >= limit) return { next: conversation, refusal: "too_many" };
  const bytes = [...conversation.attachments, attachment].reduce((sum, known) => sum + contentBytes(known), 0);
  if (bytes > LIMITS.requestBytes) return { next: conversation, refusal: "too_large" };
  return { next: { ...conversation, attachments: [...conversation.attachments, attachment] }, refusal: null };
}

export function detach(conversation: Conversation, uploadId: string): Conversation {
  return { ...conversation, attachments: conversation.attachments.filter((known) => known.uploadId !== uploadId) };
}
