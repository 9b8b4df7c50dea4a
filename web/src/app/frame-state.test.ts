import { afterEach, describe, expect, it, vi } from "vitest";
import { shallowEqual } from "../lib/equality";
import { waitAtMost } from "../lib/wait-at-most";
import { DEFAULT_PREFERENCES, PREFERENCES_KEY, readPreferences } from "../preferences/preferences";
import { initialAppState } from "./app-state";
import { DEFAULT_BRANDING } from "./branding";
import { handOverChatDraft, takeChatDraft } from "./chat-draft";
import { updatePreferences } from "./preferences-state";
import { closePreview, openPreview, type PreviewRequest } from "./preview-request";
import { createStore } from "./store";

const newStore = () => createStore(initialAppState(DEFAULT_BRANDING, DEFAULT_PREFERENCES));
const upload = (key: string): PreviewRequest => ({
  kind: "upload",
  key,
  upload: { fileName: `${key}.pdf`, sizeBytes: 10, sha256: "a".repeat(64), storagePath: `u/${key}.pdf` },
});

describe("the frame's state", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    localStorage.clear();
  });

  it("holds preferences in memory, stores and applies them, and keeps a change when storage refuses it", () => {
    const store = newStore();
    const root = document.createElement("html");
    updatePreferences(store, root, { textSize: 130 });
    expect(readPreferences().textSize).toBe(130);
    vi.spyOn(window.localStorage, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    updatePreferences(store, root, { highContrast: true });
    expect(store.get().preferences).toEqual({ ...DEFAULT_PREFERENCES, textSize: 130, highContrast: true });
    expect(root.dataset).toMatchObject({ textSize: "130", contrast: "high" });
    expect(JSON.parse(localStorage.getItem(PREFERENCES_KEY)!)).toMatchObject({ highContrast: false });
  });

  it("hands a chat draft over once and opens the chat", () => {
    const store = newStore();
    handOverChatDraft(store, "Summarise the leave policy");
    expect(store.get().route).toBe("chat");
    expect(takeChatDraft(store)).toBe("Summarise the leave policy");
    expect(takeChatDraft(store)).toBeNull();
  });

  it("shows one preview request at a time: a new one replaces the old", () => {
    const store = newStore();
    openPreview(store, upload("first"));
    openPreview(store, upload("second"));
    expect(store.get().preview).toMatchObject({ key: "second" });
    closePreview(store);
    expect(store.get().preview).toBeNull();
  });

  it("tells a watcher only of changes of its selection, by the equality it gives", () => {
    const store = newStore();
    const seen: unknown[] = [];
    store.watch((state) => [state.route, state.unreadNotifications], (value) => seen.push(value), shallowEqual);
    store.set({ signInMessage: "unrelated" });
    store.set({ route: "home" });
    store.set({ unreadNotifications: 2 });
    expect(seen).toEqual([["home", 2]]);
  });

  it.each([
    ["an answer in time", () => Promise.resolve("branding"), { answered: true, value: "branding" }],
    ["a failure", () => Promise.reject(new Error("down")), { answered: false }],
    ["an answer after the wait", () => new Promise((resolve) => setTimeout(resolve, 1_600, "late")), { answered: false }],
  ])("counts %s within 1,500 ms", async (_name, work, waited) => {
    vi.useFakeTimers();
    const result = waitAtMost(work(), 1_500);
    await vi.advanceTimersByTimeAsync(1_600);
    expect(await result).toEqual(waited);
    vi.useRealTimers();
  });
});
