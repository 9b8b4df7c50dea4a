import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { FakeHost } from "./fake-host/fake-host";
import { newSetupRecord } from "./fake-host/provisioning";
import { screen, useHarness } from "./harness";

const harness = useHarness();

const SERVICE_KEY = "service-key-of-the-company-stack-01";
const TOKEN = `sbp_${"c0ffee".repeat(6)}`;
const SERVER = { backendUrl: "https://acme.supabase.example", publishableKey: "sb_publishable_fake" };

const step = (page: Page) => page.locator('[data-screen="setup"]').getAttribute("data-step");
const alertText = (page: Page) => page.locator('[data-screen="setup"] [role="alert"]').textContent();
/** A step's row as shown now (null when there is none), read without waiting for it to appear. */
const rowStatus = (page: Page, name: string) =>
  page.evaluate((step) => document.querySelector(`[data-run-step="${step}"]`)?.getAttribute("data-status") ?? null, name);
const rowText = (page: Page, name: string) =>
  page.evaluate((step) => document.querySelector(`[data-run-step="${step}"]`)?.textContent ?? null, name);
const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });

async function startWizard(page: Page) {
  await screen(page, "first_start");
  await button(page, "Start setup").click();
  await screen(page, "setup");
}

async function chooseTile(page: Page, tile: string) {
  await page.locator(`[data-tile="${tile}"]`).click();
  await button(page, "Continue").click();
  await expect.poll(() => step(page)).toBe("2");
}

async function fillSelfHosted(page: Page, serviceKey = SERVICE_KEY) {
  await page.locator('input[name="companyName"]').fill("Acme Pharma");
  await page.locator('input[name="serverUrl"]').fill("https://db.acme.example/");
  await page.locator('input[name="serviceKey"]').fill(serviceKey);
  await button(page, "Set up the server").click();
}

/** Every value the page keeps in browser storage, as one text. */
function browserStorage(page: Page): Promise<string> {
  return page.evaluate(() => {
    const dump = (storage: Storage) => Object.keys(storage).map((key) => `${key}=${storage.getItem(key)}`);
    return JSON.stringify([...dump(localStorage), ...dump(sessionStorage)]);
  });
}

describe("the setup wizard on Supabase's cloud", () => {
  it("signs in through the browser, creates a project in the chosen organisation and shows each step's progress", async () => {
    const host = new FakeHost({ organizations: [{ slug: "acme-org", name: "Acme" }, { slug: "lab-org", name: "Acme Lab" }] });
    host.provisioning.script.slowStep = { step: "migrations", ms: 1_500 };
    const page = await harness().open(host);
    await startWizard(page);
    await chooseTile(page, "supabase");
    expect(host.provisioning.record).toMatchObject({ wizardStep: 2 });

    await button(page, "Sign in with Supabase").click();
    await expect.poll(() => step(page)).toBe("3");
    await page.locator('input[name="companyName"]').fill("Acme Pharma");
    await page.locator('select[name="organisation"]').selectOption("lab-org");
    expect(await page.locator('input[name="projectName"]').inputValue()).toBe("Acme Pharma Corvane AI");
    await button(page, "Set up the server").click();

    await expect.poll(() => rowText(page, "migrations"), { timeout: 5_000 }).toMatch(/^DatabaseWorkingMigration (\d+) of \1$/);
    expect(await rowStatus(page, "migrations")).toBe("active");
    expect(await rowStatus(page, "api_keys")).toBe("done");
    expect(await rowStatus(page, "health_check")).toBe("waiting");
    expect(await page.locator(".setup-run-count").textContent()).toBe("5 of 10 parts finished");
    await expect.poll(() => page.getByText("The company server is ready.").count(), { timeout: 10_000 }).toBe(1);
    expect(host.provisioning.runs.map((run) => run.target)).toEqual([
      { kind: "supabase_cloud", organizationSlug: "lab-org", projectName: "Acme Pharma Corvane AI", clientSlug: "acme-pharma" },
    ]);

    await button(page, "Continue").click();
    await expect.poll(() => step(page)).toBe("4");
    expect(host.provisioning.record).toMatchObject({ wizardStep: 4, ...SERVER });
  });

  it("takes a personal access token and an existing project, shown by name and reference", async () => {
    const host = new FakeHost({ projects: [{ ref: "qwertyuiopasdfghjklz", name: "Acme AI", status: "ACTIVE_HEALTHY" }] });
    const page = await harness().open(host);
    await startWizard(page);
    await chooseTile(page, "supabase");
    await page.locator('input[name="token"]').fill("not a token");
    await button(page, "Use this token").click();
    expect(await alertText(page)).toBe("This is not a Supabase personal access token. Please copy the whole token from your Supabase account.");
    await page.locator('input[name="token"]').fill(TOKEN);
    await button(page, "Use this token").click();
    await expect.poll(() => step(page)).toBe("3");

    await page.locator('input[name="companyName"]').fill("Acme");
    await page.getByLabel("A project we already have").check();
    await button(page, "Show our projects").click();
    await page.locator('select[name="project"]').selectOption({ label: "Acme AI (qwertyuiopasdfghjklz)" });
    await button(page, "Set up the server").click();
    await page.getByText("The company server is ready.").waitFor();
    expect(host.provisioning.runs[0]?.target).toEqual({ kind: "supabase_cloud_existing", projectRef: "qwertyuiopasdfghjklz", clientSlug: "acme" });
    expect(await browserStorage(page)).not.toContain(TOKEN);
  });

  it("ends a waiting sign-in with Cancel and shows no failure", async () => {
    const host = new FakeHost();
    host.provisioning.script.browserMs = 30_000;
    const page = await harness().open(host);
    await startWizard(page);
    await chooseTile(page, "supabase");
    await button(page, "Sign in with Supabase").click();
    await page.getByText("Finish the sign-in in your browser, then come back here.").waitFor();
    await button(page, "Cancel").click();
    await button(page, "Sign in with Supabase").waitFor();
    expect(await page.locator('[role="alert"]').count()).toBe(0);
    expect(await step(page)).toBe("2");
  });

  it("shows a failed step with its message, stays on the step, and Try again goes on from there", async () => {
    const host = new FakeHost({ setupState: { ...newSetupRecord(), wizardStep: 3, provider: "supabase_cloud", supabaseAccess: { kind: "oauth" }, completedSteps: ["supabase_access"] } });
    host.provisioning.script.failAt = { step: "wait_project", code: "PROJECT_NOT_READY" };
    const page = await harness().open(host);
    await screen(page, "setup");
    expect(await step(page)).toBe("3");
    // After a restart the organisation list is gone: the wizard asks for access again.
    await button(page, "Sign in with Supabase").click();
    await page.locator('input[name="companyName"]').fill("Acme");
    await button(page, "Set up the server").click();
    await expect.poll(() => alertText(page)).toBe("Supabase is still preparing the project. Please press Try again in a few minutes.");
    expect(await rowStatus(page, "wait_project")).toBe("failed");
    expect(await rowStatus(page, "create_project")).toBe("done");
    expect(await step(page)).toBe("3");

    await button(page, "Try again").click();
    await page.getByText("The company server is ready.").waitFor();
    const [, second] = host.provisioning.runs;
    expect(second?.events.slice(0, 3)).toEqual([
      { step: "supabase_access", status: "done", done: 1, total: 10, detail: null },
      { step: "organization", status: "done", done: 2, total: 10, detail: null },
      { step: "create_project", status: "done", done: 3, total: 10, detail: null },
    ]);
  });
});

describe("the setup wizard on a self-hosted server", () => {
  it("opens the provider's console and guide, then sets the server up with its service key", async () => {
    const host = new FakeHost();
    const page = await harness().open(host);
    await startWizard(page);
    await page.locator('[data-tile="aws"]').click();
    await button(page, "Open the Amazon Web Services console").click();
    await button(page, "Open the setup guide").click();
    await expect.poll(() => host.desktop.opened).toEqual(["site:aws", "guide:server_aws"]);
    await button(page, "Continue").click();
    await expect.poll(() => step(page)).toBe("2");

    await fillSelfHosted(page, "too short");
    expect(await page.locator(".field-problem").textContent()).toBe(
      "The service key is 20 to 4,096 characters without spaces. Please copy it again from your server.",
    );
    expect(host.provisioning.runs).toEqual([]);
    await fillSelfHosted(page);
    await page.getByText("The company server is ready.").waitFor();
    expect(await step(page)).toBe("3");
    expect(host.provisioning.runs[0]?.target).toEqual({
      kind: "self_hosted", serverUrl: "https://db.acme.example", serviceKey: SERVICE_KEY, clientSlug: "acme-pharma",
    });
    expect(await browserStorage(page)).not.toContain(SERVICE_KEY);
  });

  it("names the guide's check when the server functions are missing, and Check again repeats the run", async () => {
    const host = new FakeHost();
    host.provisioning.script.failAt = { step: "check_functions", code: "SERVER_FUNCTIONS_MISSING" };
    const page = await harness().open(host);
    await startWizard(page);
    await chooseTile(page, "company");
    await fillSelfHosted(page);
    await expect.poll(() => alertText(page)).toBe("Follow the guide section 'Copy the server functions', then press Check again.");
    await button(page, "Check again").click();
    await page.getByText("The company server is ready.").waitFor();
    expect(host.provisioning.runs).toHaveLength(2);
  });

  it("resumes at the same step after a restart in the middle of a run; finished steps are not repeated", async () => {
    const host = new FakeHost();
    host.provisioning.script.stepMs = 400;
    const page = await harness().open(host);
    await startWizard(page);
    await chooseTile(page, "company");
    await fillSelfHosted(page);
    await expect.poll(() => rowStatus(page, "connect")).toBe("done");
    await page.reload();
    await screen(page, "setup");
    expect(await step(page)).toBe("3");
    // The service key was in the page's memory only: it is asked for again, beside the address the host kept.
    expect(await page.locator('input[name="serverUrl"]').inputValue()).toBe("https://db.acme.example");
    expect(await page.locator('input[name="serviceKey"]').inputValue()).toBe("");
    host.provisioning.script.stepMs = 0;
    await fillSelfHosted(page);
    await page.getByText("The company server is ready.", { exact: true }).waitFor({ timeout: 10_000 });
    const resumed = host.provisioning.runs.at(-1)!;
    expect(resumed.events[0]).toEqual({ step: "connect", status: "done", done: 1, total: 6, detail: null });
    expect(resumed.events.filter((event) => (event as { step: string }).step === "connect")).toHaveLength(1);
  });
});

describe("the administrator step", () => {
  it("resumes with the server's client and checks the form before anything is sent", async () => {
    const host = new FakeHost({ setupState: { ...newSetupRecord(), wizardStep: 4, provider: "self_hosted", ...SERVER } });
    const page = await harness().open(host);
    await screen(page, "setup");
    expect(await step(page)).toBe("4");
    const fill = async (name: string, value: string) => page.locator(`input[name="${name}"]`).fill(value);
    await fill("username", "-admin");
    await fill("displayName", "Asha Rao");
    await fill("password", "first-pass-1");
    await fill("passwordAgain", "first-pass-2");
    await fill("level2Password", "first-pass-1");
    await fill("level2PasswordAgain", "first-pass-1");
    await button(page, "Create the account").click();
    const problems = await page.locator(".field-problem").allTextContents();
    expect(problems).toEqual([
      "The username has 3 to 32 characters: lowercase letters, digits, dots, underscores and hyphens, beginning with a letter or digit.",
      "The two passwords are not the same.",
      "The Level-2 password must be different from the password.",
    ]);
    expect(host.provisioning.record?.setupSecret).toBeUndefined();
    expect(await browserStorage(page)).not.toContain("first-pass-1");
  });
});
