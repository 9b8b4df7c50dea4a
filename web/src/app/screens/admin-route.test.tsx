import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { DEFAULT_PREFERENCES } from "../../preferences/preferences";
import { createServerSlot, type ServerClient } from "../../server/server-client";
import { AppServicesProvider, type AppServices } from "../app-context";
import { initialAppState, type Route } from "../app-state";
import { DEFAULT_BRANDING } from "../branding";
import { createScreenGenerations } from "../generation";
import { createIdleTimer } from "../idle-timer";
import { createNotices } from "../notices";
import { createSessionController } from "../session-controller";
import { createStore } from "../store";
import { AppFrame } from "./AppFrame";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;

function services(role: string, route: Route): AppServices {
  const profile = { id: "u1", username: "asha", displayName: "Asha", role, domainId: role === "user" ? "QQV" : null };
  const store = createStore({ ...initialAppState(DEFAULT_BRANDING, DEFAULT_PREFERENCES), phase: "app" as const, profile, route });
  const generations = createScreenGenerations(store);
  const server = createServerSlot();
  server.replace({ readAll: async () => [], callFunction: async () => ({}), disconnect() {} } as unknown as ServerClient);
  const idle = createIdleTimer(window);
  const session = createSessionController({ store, generations, server, idle, sessionClear: async () => {} });
  return { store, generations, startUp: { runOnce() {} }, server, session, idle, notices: createNotices() };
}

describe("the Admin Settings route", () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div><div id="overlay-root"></div>';
    root = createRoot(document.querySelector("#root")!);
  });
  afterEach(async () => {
    await act(() => root.unmount());
  });

  it.each([
    ["admin", true],
    ["backup_admin", true],
    ["user", false],
  ])("opens for the role %s: %s", async (role, opens) => {
    await act(async () => root.render(<AppServicesProvider services={services(role, "admin")}><AppFrame /></AppServicesProvider>));
    expect(document.querySelector('[data-screen="admin"]') !== null).toBe(opens);
    const menu = [...document.querySelectorAll("nav button")].map((button) => button.textContent);
    expect(menu.includes("Admin Settings")).toBe(opens);
  });
});
