import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useCompanyServer } from "./company-server";
import { FakeHost } from "./fake-host/fake-host";
import { screen, useHarness } from "./harness";

// The wizard's last steps against the stand-in: the fake host's run ends with the stand-in's project, which the
// test configures with the run's setup secret as provisioning would.

const companyServer = useCompanyServer();
const harness = useHarness(() => ({ browserArgs: [companyServer().trustFlag] }));

const ADMIN = { username: "admin.one", displayName: "Asha Rao", password: "first-pass-1", level2Password: "second-pass-2" };

const step = (page: Page) => page.locator('[data-screen="setup"]').getAttribute("data-step");
const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });
const fill = (page: Page, name: string, value: string) => page.locator(`input[name="${name}"]`).fill(value);

async function fillAdministrator(page: Page) {
  await fill(page, "username", ADMIN.username);
  await fill(page, "displayName", ADMIN.displayName);
  await fill(page, "password", ADMIN.password);
  await fill(page, "passwordAgain", ADMIN.password);
  await fill(page, "level2Password", ADMIN.level2Password);
  await fill(page, "level2PasswordAgain", ADMIN.level2Password);
  await button(page, "Create the account").click();
}

function browserStorage(page: Page): Promise<string> {
  return page.evaluate(() => JSON.stringify([{ ...localStorage }, { ...sessionStorage }]));
}

describe("the wizard's administrator and this PC, on the stand-in", () => {
  const server = () => ({ backendUrl: companyServer().backendUrl, publishableKey: companyServer().publishableKey });
  let host: FakeHost;
  let lastSecret = "";

  it("sets the server up, creates the administrator, resumes after a restart at the same step and signs in", async () => {
    host = new FakeHost({ companyServer: server() });
    const page = await harness().open(host);
    await screen(page, "first_start");
    await button(page, "Start setup").click();
    await page.locator('[data-tile="company"]').click();
    await button(page, "Continue").click();
    await fill(page, "companyName", "Acme Pharma");
    await fill(page, "serverUrl", "https://db.acme.example");
    await fill(page, "serviceKey", "service-key-of-the-company-stack-01");
    await button(page, "Set up the server").click();
    await page.getByText("The company server is ready.").waitFor();
    const setupSecret = host.provisioning.record?.setupSecret as string;
    lastSecret = setupSecret;
    await companyServer().control("POST", "setup", { setupSecret });

    await button(page, "Continue").click();
    await expect.poll(() => step(page)).toBe("4");
    await fillAdministrator(page);
    await page.getByText("The administrator account admin.one is ready.").waitFor();
    expect(host.provisioning.record).toMatchObject({ wizardStep: 5, adminUsername: "admin.one" });

    await page.reload();
    await screen(page, "setup");
    expect(await step(page)).toBe("5");
    await fill(page, "password", ADMIN.password);
    await button(page, "Connect this PC and sign in").click();
    await page.getByText("This PC is connected and you are signed in.").waitFor();
    expect(host.connection).toEqual(server());
    for (const secret of [setupSecret, ADMIN.password, ADMIN.level2Password]) expect(await browserStorage(page)).not.toContain(secret);

    await button(page, "Finish setup").click();
    // A new administrator accepts the agreement first.
    await screen(page, "notice");
    expect(host.provisioning.record).toBeNull();
  });

  it("tells a second creation that the server is already set up, and goes on to sign in with that account", async () => {
    // The account of the test before exists, but the wizard came back to its step 4, as when marking step 5 failed.
    host.provisioning.record = { v: 1, wizardStep: 4, provider: "self_hosted", ...server(), setupSecret: lastSecret };
    host.connection = null;
    const page = await harness().open(host);
    await screen(page, "setup");
    await fillAdministrator(page);
    await expect.poll(() => page.locator('[role="alert"]').textContent()).toBe("This company server is already set up.");
    await button(page, "Connect this PC and sign in").click();
    await expect.poll(() => step(page)).toBe("5");
    await button(page, "Connect this PC and sign in").click();
    await button(page, "Finish setup").click();
    await screen(page, "notice");
  });
});
