import { describe, expect, it, vi } from "vitest";
import { adminApi, RuleProblem } from "../src/admin/admin-api";
import { readBudgets, readDomains, readProviders, readUsage } from "../src/admin/admin-reads";
import { useCompanyServer } from "./company-server";
import { pageClientSignedIn } from "./page-client";

// The administration screens' calls from the page's own server client against the stand-in: the main actions,
// the server's refusals as the page reports them, requests the page's rules stop before they are sent, and a
// plain user refused everywhere.

const companyServer = useCompanyServer();
const signedIn = (username: string, fields: Record<string, unknown>) => pageClientSignedIn(companyServer(), username, fields);
// Node 20 has no WebSocket; these calls open no channel, so the realtime client only needs the class to exist.
if (typeof WebSocket === "undefined") vi.stubGlobal("WebSocket", class {});
const codeOf = (promise: Promise<unknown>) =>
  promise.then(
    () => "sent",
    (failure: { code?: string }) => failure.code,
  );

describe("administration calls from the page", () => {
  it("creates, changes and lists users, and reports the server's refusals by code", async () => {
    const server = await signedIn("asha", { role: "admin", level2Password: "level two secret 9" });
    const api = adminApi(server);
    const user = {
      username: "chitra", displayName: "Chitra", password: "first secret 11", level2Password: "second secret 22",
      role: "user" as const, domainId: "PRD", dailyTokenLimit: null,
    };
    const userId = await api.createUser(user, []);
    await api.updateUser(userId, { displayName: "Chitra Rao" }, { role: "user", domainId: "PRD" });
    await expect(api.updateUser(userId, { role: "admin" }, { role: "admin", domainId: "PRD" })).rejects.toBeInstanceOf(RuleProblem);
    await api.endAccess("disable", userId, "Left the company");
    const listed = (await api.listUsers()).find((u) => u.id === userId)!;
    expect([listed.displayName, listed.disabledAt !== null]).toEqual(["Chitra Rao", true]);
    expect(await codeOf(api.createUser({ ...user, username: "dev1", domainId: "ZZZ" }, []))).toBe("BAD_REQUEST");
    expect(await codeOf(api.setPassword("setPassword", userId, "second secret 22", "Reset please"))).toBe("PASSWORD_REUSED");
    expect(await codeOf(api.setAccess("unlock", "00000000-0000-4000-8000-000000000000"))).toBe("NOT_FOUND");
    const codes = await api.generateRecoveryCodes("", "");
    expect(codes.codes).toHaveLength(10);
    expect(await api.recoveryStatus()).toMatchObject({ total: 10, unused: 10 });

    await api.setDomainEnabled("CAN", false, "Canteen closed");
    expect((await readDomains(server)).find((d) => d.id === "CAN")?.enabled).toBe(false);
  });

  it("stops a request its rules refuse before anything is sent", async () => {
    const server = await signedIn("bina", { role: "admin" });
    const api = adminApi(server);
    const log = async () => ((await companyServer().control("GET", "requests?path=/functions/v1/admin-")) as unknown[]).length;
    const before = await log();
    expect(before).toBeGreaterThan(0);
    const refused = [
      api.endAccess("disable", "00000000-0000-4000-8000-000000000000", "no"),
      api.addProvider({ provider: "openai", label: "Main", apiKey: "short", baseUrl: null }),
      api.setBudget({ scope: "client", scopeId: null, dailyTokens: null, userDailyTokens: null, monthlyCostLimit: null, currency: "INR", alertPcts: [90, 80], limitAction: "block" }),
      api.setUsdInrRate(0.5),
    ];
    for (const request of refused) await expect(request).rejects.toBeInstanceOf(RuleProblem);
    expect(await log()).toBe(before);
  });

  it("keeps a provider key on the server, answering only its last four characters", async () => {
    const server = await signedIn("chaya", { role: "admin" });
    const api = adminApi(server);
    const key = "sk-page-secret-7777";
    const provider = await api.addProvider({ provider: "anthropic", label: "Claude", apiKey: key, baseUrl: null });
    expect([provider.key_last4, provider.status]).toEqual(["7777", "untested"]);
    expect(await api.testKey(provider.id)).toEqual({ status: "active", message: "Key works." });
    const rows = await readProviders(server);
    expect(JSON.stringify(rows)).not.toContain(key);
    expect(rows.find((row) => row.id === provider.id)?.status).toBe("active");
    await api.revokeKey(provider.id, "Rotated");
    expect(await codeOf(api.testKey(provider.id))).toBe("NOT_FOUND");
  });

  it("sets and resets budgets and reads usage in pages", async () => {
    const server = await signedIn("devi", { role: "admin" });
    const api = adminApi(server);
    const budgetId = await api.setBudget({
      scope: "domain", scopeId: "QQV", dailyTokens: 500_000, userDailyTokens: 20_000, monthlyCostLimit: 10_000,
      currency: "INR", alertPcts: [75, 100], limitAction: "notify",
    });
    expect((await readBudgets(server)).map((b) => [b.id, b.limit_action])).toContainEqual([budgetId, "notify"]);
    await api.deleteBudget(budgetId, "Reset the limits");
    expect((await readBudgets(server)).some((b) => b.id === budgetId)).toBe(false);
    expect(await readUsage(server, "2026-01-01")).toEqual([]);
  });

  it("refuses a plain user every administration call and every administration table", async () => {
    const server = await signedIn("esha", { domainId: "QQV" });
    const api = adminApi(server);
    expect(await codeOf(api.listUsers())).toBe("FORBIDDEN");
    expect(await codeOf(api.setDomainEnabled("QQV", false, ""))).toBe("FORBIDDEN");
    expect(await codeOf(api.addProvider({ provider: "openai", label: "Mine", apiKey: "sk-user-12345678", baseUrl: null }))).toBe("FORBIDDEN");
    expect(await codeOf(api.setUsdInrRate(90))).toBe("FORBIDDEN");
    expect(await readProviders(server)).toEqual([]);
    expect(await readBudgets(server)).toEqual([]);
  });
});
