import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { FakeHost } from "./fake-host/fake-host";
import { invokeInPage, screen, useHarness } from "./harness";

const CONNECTION_CODE_MESSAGE = "This PC connection code is not valid. Please ask your Admin for the current code.";

const harness = useHarness();

async function selectedTab(page: Page) {
  return page.locator('[role="tab"][aria-selected="true"]').getAttribute("data-tab");
}

describe("the first screen after start", () => {
  it("is the first-start screen on the tab setup without connection, wizard or code file", async () => {
    const page = await harness().open();
    await screen(page, "first_start");
    expect(await selectedTab(page)).toBe("setup");
    expect(await page.locator('[role="alert"]').count()).toBe(0);
    expect(await page.title()).toBe("Corvane AI");
  });

  it("is the tab signin with the reason when the code file cannot be used", async () => {
    const page = await harness().open({ codeFile: "CVAC1-".padEnd(4_097, "A") });
    await screen(page, "first_start");
    expect(await selectedTab(page)).toBe("signin");
    expect(await page.locator('[role="alert"]').textContent()).toBe(CONNECTION_CODE_MESSAGE);
  });

  it("resumes the setup wizard the host has stored", async () => {
    const page = await harness().open({ setupState: { v: 1, wizardStep: 3, provider: null, backendUrl: null, publishableKey: null } });
    await screen(page, "setup");
  });

  it("keeps the host's state over a reload, which acts as a restart", async () => {
    const host = new FakeHost();
    const page = await harness().open(host);
    await screen(page, "first_start");
    const deviceBefore = await invokeInPage(page, "device_info");
    await invokeInPage(page, "connection_save", { backendUrl: "https://acme.example", publishableKey: "pk_live.1" });
    await page.reload();
    await screen(page, "signin");
    expect(await invokeInPage(page, "device_info")).toEqual(deviceBefore);
  });
});
