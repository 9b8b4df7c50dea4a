import { describe, expect, it } from "vitest";
import { DEFAULT_PREFERENCES } from "../preferences/preferences";
import { initialAppState, resetSession, type Profile } from "./app-state";
import { DEFAULT_BRANDING } from "./branding";
import { openRoute, routesFor } from "./routes";
import { createStore } from "./store";

function storeFor(role: string) {
  const profile: Profile = { id: "u1", username: "asha", displayName: "Asha", role, domainId: null };
  return createStore({ ...initialAppState(DEFAULT_BRANDING, DEFAULT_PREFERENCES), phase: "app" as const, profile });
}

describe("routes of the application frame", () => {
  it("lists the menu in order, with Admin Settings only for the two administrator roles", () => {
    const labels = (role: string) => routesFor(role).map((entry) => entry.label);
    const everyone = ["Home", "Chat", "History", "General Settings", "About"];
    expect(labels("user")).toEqual(everyone);
    expect(labels("admin")).toEqual([...everyone, "Admin Settings"]);
    expect(labels("backup_admin")).toEqual([...everyone, "Admin Settings"]);
  });

  it.each([
    ["user", "home"],
    ["auditor", "home"],
    ["admin", "admin"],
    ["backup_admin", "admin"],
  ])("a request of the role %s to open admin ends on %s", (role, route) => {
    const store = storeFor(role);
    openRoute(store, "admin");
    expect(store.get().route).toBe(route);
  });

  it("resetting the session aborts the running chat and keeps the caller's fields", () => {
    const store = storeFor("admin");
    const running = new AbortController();
    store.set({ route: "chat", needsEula: true, chatDraft: "draft", unreadNotifications: 3, chat: { ...store.get().chat, running } });
    const before = store.get().chat.id;
    resetSession(store, { phase: "signing_out" });
    const state = store.get();
    expect(running.signal.aborted).toBe(true);
    expect([state.profile, state.route, state.needsEula, state.phase]).toEqual([null, "home", false, "signing_out"]);
    expect([state.chatDraft, state.unreadNotifications]).toEqual([null, null]);
    expect(state.chat.id).not.toBe(before);
  });
});
