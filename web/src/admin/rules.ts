// The rules every administration request meets before it is sent. Each check answers the problem to show, or
// null when the request may go.

export type Problem = string | null;

export const USERNAME = /^[a-z0-9][a-z0-9._-]{2,31}$/;
export const ROLES = ["user", "admin", "backup_admin"] as const;
export type Role = (typeof ROLES)[number];
export const PROVIDERS = ["anthropic", "openai", "google", "azure_openai"] as const;
export type ProviderKind = (typeof PROVIDERS)[number];
export const TIERS = ["premium", "standard", "economy"] as const;
export const ALERT_STEPS = [50, 60, 70, 75, 80, 90, 95, 100] as const;
export const MAX_TOKENS = 1_000_000_000;

const chars = (value: string) => [...value].length;
export const first = (...problems: Problem[]): Problem => problems.find((problem) => problem !== null) ?? null;

/** A text of `min` to `max` characters after trimming. */
export function textProblem(value: string, min: number, max: number, what: string): Problem {
  const length = chars(value.trim());
  if (length < min) return min === 1 ? `Enter ${what}.` : `${capital(what)} needs at least ${min} characters.`;
  return length > max ? `${capital(what)} may have at most ${max} characters.` : null;
}

const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** A reason for the audit: 3 to 200 characters after trimming unless the action asks for less. */
export const reasonProblem = (reason: string, min = 3): Problem => textProblem(reason, min, 200, "a reason");

/** 10 to 72 characters (72 bytes at most) with at least one letter and one digit. */
export function passwordProblem(password: string): Problem {
  if (chars(password) < 10) return "A password needs at least 10 characters.";
  if (new TextEncoder().encode(password).length > 72) return "A password may have at most 72 characters.";
  if (!/[A-Za-z]/.test(password) || !/[0-9]/.test(password)) return "A password needs at least one letter and one digit.";
  return null;
}

/** A whole number from `min` to `max`, or nothing when `optional`. */
export function wholeProblem(value: number | null, min: number, max: number, what: string, optional = true): Problem {
  if (value === null) return optional ? null : `Enter ${what}.`;
  if (!Number.isSafeInteger(value) || value < min || value > max) {
    return `${capital(what)} must be a whole number from ${min.toLocaleString("en-US")} to ${max.toLocaleString("en-US")}.`;
  }
  return null;
}

/** A number from `min` to `max` with at most `decimals` decimals, or nothing when `optional`. */
export function decimalProblem(value: number | null, min: number, max: number, decimals: number, what: string, optional = true): Problem {
  if (value === null) return optional ? null : `Enter ${what}.`;
  const scaled = value * 10 ** decimals;
  if (!Number.isFinite(value) || value < min || value > max) {
    return `${capital(what)} must lie from ${min.toLocaleString("en-US")} to ${max.toLocaleString("en-US")}.`;
  }
  return Math.abs(scaled - Math.round(scaled)) > 1e-6 ? `${capital(what)} may have at most ${decimals} decimals.` : null;
}

export interface NewUser {
  username: string;
  displayName: string;
  password: string;
  level2Password: string;
  role: Role;
  domainId: string | null;
  dailyTokenLimit: number | null;
}

export function domainProblem(role: Role, domainId: string | null): Problem {
  if (role === "user" && !domainId) return "Choose the user's domain.";
  if (role !== "user" && domainId) return "Administrators have no domain.";
  return null;
}

export function newUserProblem(user: NewUser, takenUsernames: readonly string[] = []): Problem {
  if (!USERNAME.test(user.username)) {
    return "A username has 3 to 32 lower-case letters, digits, dots, dashes or underscores and starts with a letter or digit.";
  }
  if (takenUsernames.includes(user.username)) return "This username is already taken.";
  return first(
    textProblem(user.displayName, 1, 80, "a display name"),
    passwordProblem(user.password),
    passwordProblem(user.level2Password),
    user.password === user.level2Password ? "The Level-2 password must be different from the password." : null,
    domainProblem(user.role, user.domainId),
    wholeProblem(user.dailyTokenLimit, 1, MAX_TOKENS, "the daily token limit"),
  );
}

export const API_KEY = /^[!-~]{8,512}$/;

export function apiKeyProblem(apiKey: string): Problem {
  return API_KEY.test(apiKey) ? null : "An API key has 8 to 512 visible characters on one line, without spaces.";
}

/** The secure web address of an Azure OpenAI resource. */
export const AZURE_BASE_URL = /^https:\/\/[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?\.openai\.azure\.com$/;

export interface NewProvider {
  provider: ProviderKind;
  label: string;
  apiKey: string;
  baseUrl: string | null;
}

export function newProviderProblem(provider: NewProvider): Problem {
  const isAzure = provider.provider === "azure_openai";
  return first(
    textProblem(provider.label, 1, 80, "a label"),
    apiKeyProblem(provider.apiKey),
    isAzure && !AZURE_BASE_URL.test(provider.baseUrl ?? "")
      ? "Enter the address of the Azure OpenAI resource, such as https://name.openai.azure.com."
      : null,
    !isAzure && provider.baseUrl !== null ? "Only Azure OpenAI takes an address." : null,
  );
}

export interface RouteRequest {
  scope: "default" | "domain" | "user";
  scopeId: string | null;
  providerId: string;
  model: string;
  classifierProviderId: string | null;
  classifierModel: string | null;
  maxOutputTokens: number | null;
  temperature: number | null;
}

export function routeProblem(route: RouteRequest): Problem {
  return first(
    (route.scope === "default") !== (route.scopeId === null) ? "Choose what the route is for." : null,
    route.providerId === "" ? "Choose a provider." : null,
    textProblem(route.model, 1, 120, "a model"),
    (route.classifierProviderId === null) !== (route.classifierModel === null)
      ? "Give the classifier both a provider and a model, or neither."
      : null,
    route.classifierModel === null ? null : textProblem(route.classifierModel, 1, 120, "a classifier model"),
    wholeProblem(route.maxOutputTokens, 1, 64_000, "the output limit"),
    decimalProblem(route.temperature, 0, 2, 2, "the temperature"),
  );
}

export interface BudgetRequest {
  scope: "client" | "domain" | "user";
  scopeId: string | null;
  dailyTokens: number | null;
  userDailyTokens: number | null;
  monthlyCostLimit: number | null;
  currency: "INR" | "USD";
  alertPcts: number[];
  limitAction: "block" | "notify";
}

export function alertPctsProblem(pcts: readonly number[]): Problem {
  if (pcts.length < 1 || pcts.length > 4) return "Choose 1 to 4 alert levels.";
  if (!pcts.every((pct) => (ALERT_STEPS as readonly number[]).includes(pct))) return "Choose alert levels from the list.";
  return pcts.every((pct, index) => index === 0 || pct > pcts[index - 1]!) ? null : "Alert levels must rise.";
}

export function budgetProblem(budget: BudgetRequest): Problem {
  return first(
    (budget.scope === "client") !== (budget.scopeId === null) ? "Choose what the budget is for." : null,
    wholeProblem(budget.dailyTokens, 1, MAX_TOKENS, "the daily token limit"),
    budget.scope !== "domain" && budget.userDailyTokens !== null ? "Only a domain budget has a per-user limit." : null,
    wholeProblem(budget.userDailyTokens, 1, MAX_TOKENS, "the per-user daily limit"),
    decimalProblem(budget.monthlyCostLimit, 0, 999_999_999_999.99, 2, "the monthly cost limit"),
    alertPctsProblem(budget.alertPcts),
  );
}

export interface PriceRequest {
  id?: string;
  provider: ProviderKind;
  modelId: string | null;
  displayName: string;
  tier: (typeof TIERS)[number];
  classifier: boolean;
  inputPerMtok: number | null;
  cachedInputPerMtok: number | null;
  outputPerMtok: number | null;
}

export function priceProblem(price: PriceRequest): Problem {
  const perMtok = (value: number | null, what: string) => decimalProblem(value, 0, 99_999_999.9999, 4, what);
  return first(
    price.modelId === null ? null : textProblem(price.modelId, 1, 120, "a model id"),
    textProblem(price.displayName, 1, 120, "a display name"),
    perMtok(price.inputPerMtok, "the input price"),
    perMtok(price.cachedInputPerMtok, "the cached input price"),
    perMtok(price.outputPerMtok, "the output price"),
  );
}

export const usdInrRateProblem = (rate: number | null) => decimalProblem(rate, 1, 1_000, 4, "the exchange rate", false);

/** A number typed into a field: empty is nothing, anything unreadable is NaN (which every check refuses). */
export function typedNumber(text: string): number | null {
  const trimmed = text.trim().replace(/,/g, "");
  if (trimmed === "") return null;
  return /^-?\d+(\.\d+)?$/.test(trimmed) ? Number(trimmed) : Number.NaN;
}
