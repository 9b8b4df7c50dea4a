import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { testServices } from "../../../tests/app-services";
import type { ServerClient } from "../../server/server-client";
import type { Route } from "../app-state";
import { AppServicesProvider, type AppServices } from "../app-context";
import { AppFrame } from "./AppFrame";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;

function services(role: string, route: Route): AppServices {
  const profile = { id: "u1", username: "asha", displayName: "Asha", role, domainId: role === "user" ? "QQV" : null };
  const client = { readAll: async () => [], callFunction: async () => ({}), disconnect() {} } as unknown as ServerClient;
  return testServices({ phase: "app", profile, route }, client);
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
