import type { RefusalEvent } from "./chat-events";
import { REFUSAL_MESSAGES } from "./chat-texts";
import type { Conversation } from "./conversation";
import type { Domain } from "./domains";

export interface RefusalContext {
  mode: "chat" | "mail";
  /** Documents or images travel with this chat's questions. */
  hasFiles: boolean;
  /** The answer before this one asked for clarification. */
  afterClarify: boolean;
  currentDomain: string | undefined;
  domains: readonly Domain[];
}

export interface RefusalView {
  decision: RefusalEvent["decision"];
  message: string;
  /** A domain the user may switch to: known, enabled and not the one asked in. */
  suggestedDomain: Domain | null;
  examples: string[];
}

function messageOf(event: RefusalEvent, context: RefusalContext): string {
  if (event.stage === "rate") return REFUSAL_MESSAGES.rate;
  if (event.stage === "limit") {
    if (event.message === REFUSAL_MESSAGES.monthlyBudget) return event.message;
    return context.hasFiles ? REFUSAL_MESSAGES.dailyLimitWithFiles : REFUSAL_MESSAGES.dailyLimit;
  }
  if (event.decision === "clarify" && context.afterClarify) return REFUSAL_MESSAGES.stillUnclear;
  if (event.decision === "blocked" && context.mode === "mail") return REFUSAL_MESSAGES.mailRefused;
  return event.message.trim() === "" ? REFUSAL_MESSAGES.stillUnclear : event.message;
}

export function presentRefusal(event: RefusalEvent, context: RefusalContext): RefusalView {
  const suggested = context.domains.find((domain) => domain.id === event.suggestedDomain);
  const usable = suggested !== undefined && suggested.enabled && suggested.id !== context.currentDomain;
  return {
    decision: event.decision,
    message: messageOf(event, context),
    suggestedDomain: usable ? suggested : null,
    examples: (event.examples ?? []).map((example) => example.trim()).filter((example) => example !== ""),
  };
}

/** The context of a refusal in the answer at `index`: a clarification just before it makes it the second. */
export function refusalContextAt(
  conversation: Pick<Conversation, "turns" | "mode" | "attachments">,
  index: number,
  currentDomain: string | undefined,
  domains: readonly Domain[],
): RefusalContext {
  const before = conversation.turns[index - 2];
  const afterClarify = before?.role === "assistant" && before.refusal?.decision === "clarify";
  const hasFiles = conversation.attachments.length > 0;
  return { mode: conversation.mode, hasFiles, afterClarify, currentDomain, domains };
}
