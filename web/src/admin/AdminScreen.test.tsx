import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AdminScreen } from "./AdminScreen";
import { buttonNamed, click, fakeServer, inDialog, query, type } from "./screen-kit";
import { indiaDay } from "./usage";

const SELF = "00000000-0000-4000-8000-00000000000a";
const USER = {
  id: "00000000-0000-4000-8000-00000000000b", username: "bala", displayName: "Bala", role: "user", domainId: "QQV",
  dailyTokenLimit: null, disabledAt: null, lockedAt: null, lastSignInAt: null, mfaEnrolled: false,
};
const ADMIN = { ...USER, id: SELF, username: "asha", displayName: "Asha", role: "admin", domainId: null };
const TABLES: Record<string, unknown[]> = {
  domains: [{ id: "QQV", name: "Quality", group_name: "Plant", enabled: true, default_tier: "premium", sort_order: 1 }],
  ai_providers: [{ id: "p1", provider: "openai", label: "Main", base_url: null, key_last4: "7777", status: "active", last_tested_at: null, last_message: null }],
  budgets: [{ id: "b1", scope: "domain", scope_id: "QQV", daily_tokens: 1000, user_daily_tokens: null, monthly_cost_limit: null, currency: "INR", alert_pcts: [80], limit_action: "notify" }],
  tenant_settings: [{ id: true, usd_inr_rate: "80.0000" }],
  usage_daily: [
    { day: indiaDay(new Date()), user_id: USER.id, domain_id: "QQV", provider: "openai", model: "m1", prompts: 3, input_tokens: 900, output_tokens: 100, cached_tokens: 0, cost_usd: "0.500000" },
    { day: "2000-01-01", user_id: USER.id, domain_id: "QQV", provider: "openai", model: "m1", prompts: 9, input_tokens: 9, output_tokens: 9, cached_tokens: 0, cost_usd: "9.000000" },
  ],
};

let root: Root;

async function open(answers: Record<string, unknown>, section: string) {
  const fake = fakeServer({ "admin-users:list": { ok: true, users: [USER, ADMIN] }, "admin-users:recoveryStatus": { ok: true, total: 0, unused: 0, createdAt: null }, ...answers }, TABLES);
  await act(async () => root.render(<AdminScreen server={fake.server} selfId={SELF} />));
  await click(buttonNamed(section));
  if (section !== "Admin Home") await act(async () => vi.waitFor(() => expect(fake.server.readAll).toHaveBeenCalled()));
  return fake;
}

describe("the administration screen", () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div><div id="overlay-root"></div>';
    root = createRoot(query("#root"));
  });
  afterEach(async () => {
    await act(() => root.unmount());
  });

  it("lists its sections in order", async () => {
    await open({}, "Admin Home");
    expect([...document.querySelectorAll(".admin-sections button")].map((b) => b.textContent)).toEqual([
      "Admin Home", "Users & Domains", "AI Models & API Keys", "Token Limits & Budgets", "Activity & Audit",
      "Notifications", "Branding", "Data & Retention", "Security", "System & Updates",
    ]);
  });

  it("asks for a reason before disabling a user, sends nothing for a short one, and sends the trimmed reason", async () => {
    const fake = await open({}, "Users & Domains");
    await act(async () => vi.waitFor(() => expect(document.querySelector('[data-user="bala"]')).not.toBeNull()));
    expect(document.querySelector('[data-user="asha"] button')?.textContent).not.toBe("Disable");
    await click([...query('[data-user="bala"]').querySelectorAll("button")].find((b) => b.textContent === "Disable")!);
    expect(query('[role="dialog"]').getAttribute("aria-label")).toBe("Disable bala?");
    await type(query<HTMLTextAreaElement>('[role="dialog"] textarea'), " ab ");
    await click(inDialog("Disable"));
    expect(query('[role="dialog"] [role="alert"]').textContent).toContain("at least 3 characters");
    expect(fake.calls.filter((c) => c.body.action === "disable")).toEqual([]);
    await type(query<HTMLTextAreaElement>('[role="dialog"] textarea'), "  Left the company ");
    await click(inDialog("Disable"));
    expect(fake.calls.find((c) => c.body.action === "disable")?.body).toEqual({ action: "disable", userId: USER.id, reason: "Left the company" });
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });

  it("asks before switching a domain off and names it", async () => {
    const fake = await open({}, "Users & Domains");
    await act(async () => vi.waitFor(() => expect(document.querySelector('[data-domain="QQV"] input')).not.toBeNull()));
    await click(query('[data-domain="QQV"] input'));
    expect(query('[role="dialog"]').getAttribute("aria-label")).toBe("Switch off Quality?");
    await type(query<HTMLTextAreaElement>('[role="dialog"] textarea'), "Audit week");
    await click(inDialog("Switch off"));
    expect(fake.calls.find((c) => c.name === "admin-settings")?.body).toEqual({ action: "setDomainEnabled", domainId: "QQV", enabled: false, reason: "Audit week" });
  });

  it("shows a new PC connection code once, with a copy button, and refuses an answer that is no code", async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const code = `CVAC1-${"A".repeat(60)}`;
    await open({ "admin-connection-code:issue": { ok: true, code } }, "Users & Domains");
    await click(buttonNamed("Issue a new PC connection code"));
    expect(query<HTMLTextAreaElement>('[aria-label="PC connection code"]').value).toBe(code);
    await click(buttonNamed("Copy"));
    expect(writeText).toHaveBeenCalledWith(code);

    await act(() => root.unmount());
    root = createRoot(query("#root"));
    await open({ "admin-connection-code:issue": { ok: true, code: "not a code" } }, "Users & Domains");
    await click(buttonNamed("Issue a new PC connection code"));
    expect(document.querySelector('[aria-label="PC connection code"]')).toBeNull();
    expect(query('[data-card="connection-code"] [role="status"]').textContent).toBe(
      "The server sent an answer the app could not understand. Please try again.",
    );
  });

  it("shows a provider key by its last four characters only, and sends a test", async () => {
    const fake = await open({ "admin-keys:test": { ok: true, status: "error", message: "Key rejected by provider." } }, "AI Models & API Keys");
    await act(async () => vi.waitFor(() => expect(document.querySelector('[data-provider="Main"]')).not.toBeNull()));
    expect(query('[data-provider="Main"]').textContent).toContain("…7777");
    await click(buttonNamed("Test key"));
    expect(fake.calls.find((c) => c.name === "admin-keys")?.body).toEqual({ action: "test", providerId: "p1" });
    expect(query('[data-section="models"] [role="status"]').textContent).toBe("Key rejected by provider.");
  });

  it("shows today's use per user by name with its cost in INR, and resets a domain's limits after a reason", async () => {
    const fake = await open({}, "Token Limits & Budgets");
    await act(async () => vi.waitFor(() => expect(document.querySelectorAll('[data-table="usage"] tbody tr')).toHaveLength(1)));
    await click(buttonNamed("Per user"));
    const cells = [...query('[data-table="usage"] tbody tr').querySelectorAll("td")].map((cell) => cell.textContent);
    expect(cells).toEqual(["bala", "3", "1,000", "₹40.00"]);
    expect(query('[data-budget="QQV"]').textContent).toContain("Notify only");
    await click(buttonNamed("Reset", query('[data-budget="QQV"]')));
    expect(query('[role="dialog"]').getAttribute("aria-label")).toBe("Reset the limits of Quality?");
    await type(query<HTMLTextAreaElement>('[role="dialog"] textarea'), "New quarter");
    await click(inDialog("Reset"));
    expect(fake.calls.find((c) => c.name === "admin-settings")?.body).toEqual({ action: "deleteBudget", budgetId: "b1", reason: "New quarter" });
  });
});
