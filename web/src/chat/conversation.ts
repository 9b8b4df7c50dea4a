export interface ConversationTurn {
  role: "user" | "assistant";
  text: string;
}

export interface Conversation {
  id: string;
  turns: readonly ConversationTurn[];
  /** Aborts the chat request that is running, if any. */
  running: AbortController | null;
}

export function newConversation(): Conversation {
  return { id: crypto.randomUUID(), turns: [], running: null };
}
