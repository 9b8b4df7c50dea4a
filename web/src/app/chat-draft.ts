import type { AppStore } from "./app-state";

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
