import { readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { afterEach, describe, expect, it } from "vitest";
import { useCompanyServer } from "./company-server";
import { FakeHost } from "./fake-host/fake-host";
import { screen, useHarness } from "./harness";

const APP_LOGO = readFileSync(new URL("../src/assets/corvane-ai-app-logo.png", import.meta.url));
const DEFAULT_BRANDING = { companyName: "Halvreth", appDisplayName: "Corvane AI", logoVersion: 0, approvedVersion: null };

const companyServer = useCompanyServer();
const harness = useHarness(() => ({ browserArgs: [companyServer().trustFlag] }));

function connectedHost(options: ConstructorParameters<typeof FakeHost>[0] = {}) {
  const { backendUrl, publishableKey } = companyServer();
  return new FakeHost({ connection: { backendUrl, publishableKey }, ...options });
}

afterEach(async () => {
  await companyServer().control("DELETE", "faults");
  await companyServer().control("PUT", "branding", DEFAULT_BRANDING);
});

describe("a start with a saved connection", () => {
  it("shows the branding of the server in the page, the window title, icon and shortcuts", async () => {
    await companyServer().control("PUT", "branding", { companyName: "Acme Pharma", appDisplayName: "Acme AI" });
    const host = connectedHost();
    const page = await harness().open(host);
    await screen(page, "signin");
    await expect.poll(() => page.title()).toBe("Acme AI");
    expect(host.desktop.windowTitle).toBe("Acme AI");
    expect(host.desktop.windowIcon?.equals(APP_LOGO)).toBe(true);
    expect(host.desktop.shortcuts?.name).toBe("Acme AI");
    const cached = await page.evaluate(() => JSON.parse(localStorage.getItem("cva.branding.v1") ?? "null"));
    expect(cached).toMatchObject({ companyName: "Acme Pharma", appDisplayName: "Acme AI", logoDataUrl: null });
  });

  it("shows the sign-in screen within the waits when the server is slow, and drops the late branding", async () => {
    await companyServer().control("PUT", "branding", { appDisplayName: "Late AI" });
    await companyServer().control("POST", "faults", { path: "/functions/v1/get-branding", delayMs: 2_500 });
    const host = connectedHost();
    const page = await harness().open(host);
    await page.locator('[data-screen="signin"]').waitFor({ timeout: 2_400 });
    await sleep(2_000);
    expect(await page.title()).toBe("Corvane AI");
    expect(host.desktop.windowTitle).toBe("Corvane AI");
  });

  it.each([
    ["equal to", "1.1.0"],
    ["older than", "1.0.9"],
  ])("installs nothing when the approved version is %s this one", async (_name, version) => {
    await companyServer().control("PUT", "branding", { approvedVersion: version });
    const host = connectedHost({ update: { version, notes: "", serverVersion: null } });
    const page = await harness().open(host);
    await screen(page, "signin");
    expect(host.desktop.installed).toEqual([]);
  });

  it("installs an approved newer version that the feed offers, naming it on the start screen", async () => {
    await companyServer().control("PUT", "branding", { approvedVersion: "1.2.0" });
    const host = connectedHost({ update: { version: "1.2.0", notes: "", serverVersion: null } });
    const page = await harness().open(host);
    await expect.poll(() => host.desktop.installed).toEqual(["1.2.0"]);
    expect(await page.locator('[data-screen="splash"]').textContent()).toContain("Updating to version 1.2.0");
  });
});
