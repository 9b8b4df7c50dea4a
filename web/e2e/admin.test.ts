import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useCompanyServer } from "./company-server";
import { FakeHost } from "./fake-host/fake-host";
import { screen, useHarness } from "./harness";
import { callFunction } from "./server-accounts";
import { signInOnServer } from "./signed-in";

// Admin Settings through its screens, for an administrator whose session the page restored at start-up.

const companyServer = useCompanyServer();
const harness = useHarness(() => ({ browserArgs: [companyServer().trustFlag] }));
let admins = 0;

/** A restored session on a PC of its own, in the application. */
async function restored(user: { username: string; role?: string; domainId?: string }) {
  const host = new FakeHost();
  const { accessToken } = await signInOnServer(companyServer(), host, user);
  const page = await harness().open(host);
  await screen(page, "app");
  return { page, accessToken };
}

async function openSection(label: string): Promise<Page> {
  admins += 1;
  const { page } = await restored({ username: `admin.e2e${admins}`, role: "admin" });
  await page.getByRole("button", { name: "Admin Settings" }).click();
  await (await screen(page, "admin")).getByRole("button", { name: label, exact: true }).click();
  return page;
}

const statusOf = (page: Page, section: string) => page.locator(`[data-section="${section}"] > [role="status"]`).textContent();

describe("Admin Settings against the company server", () => {
  it("creates a user, and disables the user only after a reason", async () => {
    const page = await openSection("Users & Domains");
    const form = page.getByRole("form", { name: "New user" });
    await form.locator('input[name="username"]').fill("nikhil");
    await form.locator('input[name="displayName"]').fill("Nikhil Rao");
    await form.locator('input[name="password"]').fill("first secret 11");
    await form.locator('input[name="level2Password"]').fill("second secret 22");
    await form.locator('select[name="domainId"]').selectOption("QQV");
    await form.getByRole("button", { name: "Create user" }).click();
    await expect.poll(() => statusOf(page, "users")).toBe("nikhil was created.");
    const row = page.locator('[data-user="nikhil"]');
    expect(await row.locator("td").nth(1).textContent()).toBe("Nikhil Rao");

    await row.getByRole("button", { name: "Disable" }).click();
    const dialog = page.getByRole("dialog", { name: "Disable nikhil?" });
    await dialog.getByRole("button", { name: "Disable" }).click();
    expect(await dialog.getByRole("alert").textContent()).toContain("at least 3 characters");
    await dialog.locator("textarea").fill("Left the company");
    await dialog.getByRole("button", { name: "Disable" }).click();
    await expect.poll(() => row.locator("td").nth(3).textContent()).toBe("Disabled");
    const sent = (await companyServer().control("GET", "requests?path=/functions/v1/admin-users")) as { method: string; body: string }[];
    const actions = sent.filter((request) => request.method === "POST").map((request) => JSON.parse(request.body) as { action: string });
    expect(actions.filter((body) => body.action === "disable")).toEqual([expect.objectContaining({ reason: "Left the company" })]);
  });

  it("shows a new PC connection code once, copies it, and the code connects another PC", async () => {
    const page = await openSection("Users & Domains");
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: harness().server.origin });
    const card = page.locator('[data-card="connection-code"]');
    await card.getByRole("button", { name: "Issue a new PC connection code" }).click();
    const shown = card.getByRole("textbox", { name: "PC connection code" });
    const code = await shown.inputValue();
    expect(code).toMatch(/^CVAC1-/);
    await card.getByRole("button", { name: "Copy" }).click();
    await expect.poll(() => card.getByRole("status").textContent()).toBe("The code was copied.");
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(code);

    await page.getByRole("button", { name: "Admin Home" }).click();
    await page.getByRole("button", { name: "Users & Domains" }).click();
    await page.locator('[data-section="users"]').waitFor();
    expect(await card.getByRole("textbox", { name: "PC connection code" }).count()).toBe(0);

    const second = new FakeHost({ codeFile: code });
    await screen(await harness().open(second), "signin");
    expect(second.connection?.backendUrl).toBe(companyServer().backendUrl);
  });

  it("adds a provider key that the page never receives back, showing only its last four characters", async () => {
    const key = "sk-e2e-kept-secret-4321";
    const page = await openSection("AI Models & API Keys");
    const answers: Promise<string>[] = [];
    const keyCalls: string[] = [];
    page.on("response", (response) => {
      if (!response.url().startsWith(companyServer().backendUrl)) return;
      if (response.url().endsWith("/functions/v1/admin-keys") && response.request().method() === "POST") keyCalls.push(response.url());
      answers.push(response.text().catch(() => ""));
    });
    const form = page.getByRole("form", { name: "Add a provider key" });
    await form.locator('select[name="provider"]').selectOption("openai");
    await form.locator('input[name="label"]').fill("Main key");
    await form.locator('input[name="apiKey"]').fill(key);
    await form.getByRole("button", { name: "Add key" }).click();
    await expect.poll(() => statusOf(page, "models")).toBe("Main key was added.");
    const row = page.locator('[data-provider="Main key"]');
    expect(await row.locator("td").nth(2).textContent()).toBe("…4321");
    expect(await form.locator('input[name="apiKey"]').inputValue()).toBe("");
    expect(keyCalls).toHaveLength(1);
    for (const answer of await Promise.all(answers)) expect(answer).not.toContain(key);
    expect(await page.locator("body").innerText()).not.toContain(key);
  });

  it("sets a domain's budget, shown as the server keeps it", async () => {
    const page = await openSection("Token Limits & Budgets");
    const form = page.getByRole("form", { name: "Set a budget" });
    await form.locator('select[name="scope"]').selectOption("domain");
    await form.locator('select[name="scopeId"]').selectOption("QQV");
    await form.locator('input[name="dailyTokens"]').fill("500000");
    await form.locator('input[name="userDailyTokens"]').fill("20000");
    await form.locator('select[name="limitAction"]').selectOption("notify");
    await form.getByRole("button", { name: "Save budget" }).click();
    await expect.poll(() => statusOf(page, "budgets")).toBe("The budget was saved.");
    await expect.poll(() => page.locator('[data-budget="QQV"]').textContent())
      .toMatch(/: 5,00,000 tokens a day, 20,000 per user, Notify only/);
  });

  it("is not offered to a plain user, whose own session the functions refuse", async () => {
    const { page, accessToken } = await restored({ username: "plain.e2e", domainId: "QQV" });
    const menu = await page.locator("nav button").allTextContents();
    expect(menu).toContain("Chat");
    expect(menu).not.toContain("Admin Settings");

    const calls = [
      ["admin-users", { action: "list" }],
      ["admin-connection-code", { action: "issue" }],
      ["admin-keys", { action: "add", provider: "openai", label: "Mine", apiKey: "sk-user-12345678", baseUrl: null }],
      ["admin-settings", { action: "setUsdInrRate", rate: 90 }],
    ] as const;
    for (const [name, body] of calls) {
      const answer = await callFunction(companyServer(), name, body, accessToken);
      expect([name, answer.status, (answer.body.error as { code: string }).code]).toEqual([name, 403, "FORBIDDEN"]);
    }
  });
});
