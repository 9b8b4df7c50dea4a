import { describe, expect, it } from "vitest";
import {
  alertPctsProblem,
  budgetProblem,
  decimalProblem,
  newProviderProblem,
  newUserProblem,
  passwordProblem,
  priceProblem,
  reasonProblem,
  routeProblem,
  typedNumber,
  usdInrRateProblem,
  type BudgetRequest,
  type NewUser,
  type RouteRequest,
} from "./rules";

const USER: NewUser = {
  username: "chitra",
  displayName: "Chitra Rao",
  password: "first secret 11",
  level2Password: "second secret 22",
  role: "user",
  domainId: "PRD",
  dailyTokenLimit: null,
};

const ROUTE: RouteRequest = {
  scope: "default",
  scopeId: null,
  providerId: "p1",
  model: "model-a",
  classifierProviderId: null,
  classifierModel: null,
  maxOutputTokens: null,
  temperature: null,
};

const BUDGET: BudgetRequest = {
  scope: "domain",
  scopeId: "QQV",
  dailyTokens: null,
  userDailyTokens: 40_000,
  monthlyCostLimit: 25_000.5,
  currency: "INR",
  alertPcts: [80, 100],
  limitAction: "block",
};

const accepted = (problem: string | null) => problem === null;

describe("administration request rules", () => {
  it.each<[string, Partial<NewUser>, boolean]>([
    ["a complete user", {}, true],
    ["an administrator without a domain", { role: "admin", domainId: null }, true],
    ["a three-character name with a dot", { username: "a.b" }, true],
    ["a two-character name", { username: "ab" }, false],
    ["a name of 33 characters", { username: "a".repeat(33) }, false],
    ["a name starting with a dash", { username: "-abc" }, false],
    ["an upper-case name", { username: "Chitra" }, false],
    ["a taken name", { username: "taken" }, false],
    ["a blank display name", { displayName: "   " }, false],
    ["a display name of 81 characters", { displayName: "x".repeat(81) }, false],
    ["equal passwords", { level2Password: "first secret 11" }, false],
    ["a user without a domain", { domainId: null }, false],
    ["a backup administrator with a domain", { role: "backup_admin" }, false],
    ["a limit of 1,000,000,000", { dailyTokenLimit: 1_000_000_000 }, true],
    ["a limit of 0", { dailyTokenLimit: 0 }, false],
    ["a limit with decimals", { dailyTokenLimit: 1.5 }, false],
  ])("new user: %s", (_, change, ok) => {
    expect(accepted(newUserProblem({ ...USER, ...change }, ["taken"]))).toBe(ok);
  });

  it.each<[string, boolean]>([
    ["abcdefghi1", true],
    ["abcdefgh1", false],
    ["abcdefghij", false],
    ["1234567890", false],
    [`a1${"é".repeat(36)}`, false], // 38 characters but 74 bytes
    [`a1${"x".repeat(70)}`, true],
  ])("password %j", (password, ok) => expect(accepted(passwordProblem(password))).toBe(ok));

  it.each<[string, number, boolean]>([
    ["ab", 3, false],
    ["  abc  ", 3, true],
    ["x".repeat(200), 3, true],
    ["x".repeat(201), 3, false],
    ["x", 1, true],
    ["   ", 1, false],
  ])("reason %j (at least %i)", (reason, min, ok) => expect(accepted(reasonProblem(reason, min))).toBe(ok));

  it.each<[string, Partial<Parameters<typeof newProviderProblem>[0]>, boolean]>([
    ["a key of 8 characters", { apiKey: "sk-12345" }, true],
    ["a key of 7 characters", { apiKey: "sk-1234" }, false],
    ["a key of 513 characters", { apiKey: "k".repeat(513) }, false],
    ["a key with a space", { apiKey: "sk-1234 5678" }, false],
    ["a key on two lines", { apiKey: "sk-1234\n5678" }, false],
    ["a key with a non-ASCII letter", { apiKey: "sk-12345678é" }, false],
    ["Azure with its address", { provider: "azure_openai", baseUrl: "https://acme.openai.azure.com" }, true],
    ["Azure without an address", { provider: "azure_openai", baseUrl: null }, false],
    ["Azure over plain HTTP", { provider: "azure_openai", baseUrl: "http://acme.openai.azure.com" }, false],
    ["Azure at another host", { provider: "azure_openai", baseUrl: "https://acme.example.com" }, false],
    ["an address for another provider", { baseUrl: "https://acme.openai.azure.com" }, false],
    ["an empty label", { label: " " }, false],
  ])("provider key: %s", (_, change, ok) => {
    expect(accepted(newProviderProblem({ provider: "openai", label: "Main", apiKey: "sk-abcdefgh", baseUrl: null, ...change }))).toBe(ok);
  });

  it.each<[string, Partial<RouteRequest>, boolean]>([
    ["a default route", {}, true],
    ["a default route with a scope id", { scopeId: "QQV" }, false],
    ["a domain route without its domain", { scope: "domain" }, false],
    ["a classifier with both fields", { classifierProviderId: "p2", classifierModel: "small" }, true],
    ["a classifier model alone", { classifierModel: "small" }, false],
    ["an output limit of 64,000", { maxOutputTokens: 64_000 }, true],
    ["an output limit of 64,001", { maxOutputTokens: 64_001 }, false],
    ["a temperature of 2", { temperature: 2 }, true],
    ["a temperature of 0.75", { temperature: 0.75 }, true],
    ["a temperature of 0.755", { temperature: 0.755 }, false],
    ["a negative temperature", { temperature: -0.1 }, false],
    ["a model of 121 characters", { model: "m".repeat(121) }, false],
  ])("route: %s", (_, change, ok) => expect(accepted(routeProblem({ ...ROUTE, ...change }))).toBe(ok));

  it.each<[string, Partial<BudgetRequest>, boolean]>([
    ["a domain budget", {}, true],
    ["a company budget with a per-user limit", { scope: "client", scopeId: null }, false],
    ["a company budget", { scope: "client", scopeId: null, userDailyTokens: null }, true],
    ["a user budget without its user", { scope: "user", scopeId: null, userDailyTokens: null }, false],
    ["a cost of 999,999,999,999.99", { monthlyCostLimit: 999_999_999_999.99 }, true],
    ["a cost with three decimals", { monthlyCostLimit: 1.005 }, false],
    ["a negative cost", { monthlyCostLimit: -1 }, false],
    ["daily tokens of 0", { dailyTokens: 0 }, false],
  ])("budget: %s", (_, change, ok) => expect(accepted(budgetProblem({ ...BUDGET, ...change }))).toBe(ok));

  it.each<[number[], boolean]>([
    [[50], true],
    [[50, 75, 95, 100], true],
    [[], false],
    [[50, 60, 70, 80, 90], false],
    [[80, 50], false],
    [[80, 80], false],
    [[55], false],
  ])("alert levels %j", (pcts, ok) => expect(accepted(alertPctsProblem(pcts))).toBe(ok));

  it.each<[string, number | null, boolean]>([
    ["four decimals", 12.3456, true],
    ["five decimals", 12.34567, false],
    ["the maximum", 99_999_999.9999, true],
    ["above the maximum", 100_000_000, false],
    ["none", null, true],
  ])("price per million tokens: %s", (_, value, ok) => {
    const price = { provider: "openai" as const, modelId: null, displayName: "Model", tier: "standard" as const, classifier: false };
    expect(accepted(priceProblem({ ...price, inputPerMtok: value, cachedInputPerMtok: null, outputPerMtok: null }))).toBe(ok);
  });

  it.each<[number | null, boolean]>([
    [1, true],
    [1_000, true],
    [88.1234, true],
    [0.9999, false],
    [1_000.0001, false],
    [88.12345, false],
    [null, false],
  ])("USD-INR rate %j", (rate, ok) => expect(accepted(usdInrRateProblem(rate))).toBe(ok));

  it("reads typed numbers, and refuses what is not one", () => {
    expect([typedNumber(""), typedNumber(" 1,500 "), typedNumber("0.25")]).toEqual([null, 1_500, 0.25]);
    expect(Number.isNaN(typedNumber("1e3"))).toBe(true);
    expect(decimalProblem(typedNumber("abc"), 0, 2, 2, "the temperature")).not.toBeNull();
  });
});
