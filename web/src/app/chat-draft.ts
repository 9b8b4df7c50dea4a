import type { ChatStart } from "../chat/conversation";
import type { AppState, AppStore } from "./app-state";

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

/** Opens the chat to ask `prompt` in a new chat started as `start` says ("Write a mail", a file request). */
export function startChatWith(store: AppStore, prompt: string, start: ChatStart): void {
  store.set({ chatStart: { prompt, start }, route: "chat" });
}

/** The started question, once. */
export function takeChatStart(store: AppStore): AppState["chatStart"] {
  const started = store.get().chatStart;
  if (started !== null) store.set({ chatStart: null });
  return started;
}
