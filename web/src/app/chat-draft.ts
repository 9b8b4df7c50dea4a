import type { AppStore, ChatStart } from "./app-state";

/** Puts a question into the chat box from another screen (a prompt from History) and opens the chat. */
export function handOverChatDraft(store: AppStore, text: string): void {
  store.set({ chatDraft: text, route: "chat" });
}

/** The draft handed over, once: the chat screen takes it into its box and it is gone from the state. */
export function takeChatDraft(store: AppStore): string | null {
  const draft = store.get().chatDraft;
  if (draft !== null) store.set({ chatDraft: null });
  return draft;
}

/** Opens the chat to send a file request in a new chat (Quick Create's Start). */
export function handOverChatStart(store: AppStore, start: ChatStart): void {
  store.set({ chatStart: start, route: "chat" });
}

/** The file request handed over, once. */
export function takeChatStart(store: AppStore): ChatStart | null {
  const start = store.get().chatStart;
  if (start !== null) store.set({ chatStart: null });
  return start;
}
