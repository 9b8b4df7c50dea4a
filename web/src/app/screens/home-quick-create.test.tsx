import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { testServices } from "../../../tests/app-services";
import type { ServerClient } from "../../server/server-client";
import { AppServicesProvider } from "../app-context";
import type { Profile } from "../app-state";
import { HomeQuickCreate } from "./HomeQuickCreate";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const USER: Profile = { id: "u1", username: "asha", displayName: "Asha", role: "user", domainId: "QQV" };
const POLICIES = [
  { domain_id: "QQV", active: true, created_at: "2026-01-01T00:00:00Z", policy_json: { exports: ["docx", "pptx"] } },
  { domain_id: "QQV", active: true, created_at: "2026-01-02T00:00:00Z", policy_json: { exports: ["pdf", "xlsx"] } },
  { domain_id: "QQV", active: false, created_at: "2026-01-03T00:00:00Z", policy_json: { exports: [] } },
];

let root: Root;
const labels = () => [...document.querySelectorAll(".quick-create-card strong")].map((element) => element.textContent);

async function show(profile: Profile) {
  const readAll = vi.fn(async () => POLICIES);
  const app = testServices({ phase: "app", profile, route: "home" }, { readAll } as unknown as ServerClient);
  await act(async () => root.render(<AppServicesProvider services={app}>{<HomeQuickCreate />}</AppServicesProvider>));
  return app;
}

describe("Quick Create on the home screen", () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div><div id="overlay-root"></div>';
    root = createRoot(document.querySelector("#root")!);
  });
  afterEach(async () => {
    await act(() => root.unmount());
  });

  it("offers the newest active policy's kinds and opens the chat with the written request", async () => {
    const app = await show(USER);
    expect(labels()).toEqual(["SOP", "Logsheet", "Checklist", "Manual", "Datasheet", "Write a mail", "Excel sheet"]);
    await act(async () => [...document.querySelectorAll("button")].find((b) => b.textContent?.startsWith("Checklist"))!.click());
    const field = document.querySelector<HTMLTextAreaElement>('[role="dialog"] textarea')!;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(field, "Line start-up");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await act(async () => [...document.querySelectorAll("button")].find((b) => b.textContent === "Start")!.click());
    expect(app.store.get()).toMatchObject({
      route: "chat",
      chatStart: {
        prompt: "Prepare a checklist as a PDF document.\nChecklist for: Line start-up\nGive a short summary in the chat and put the full content in the file.",
        start: { mode: "chat", fileRequest: true },
      },
    });
  });

  it("shows an administrator every card", async () => {
    await show({ ...USER, role: "admin" });
    expect(labels()).toHaveLength(10);
  });
});
