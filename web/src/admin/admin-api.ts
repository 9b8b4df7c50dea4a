import { AppError } from "../host/app-error";
import type { ServerClient } from "../server/server-client";
import {
  apiKeyProblem,
  budgetProblem,
  domainProblem,
  MAX_TOKENS,
  newProviderProblem,
  newUserProblem,
  passwordProblem,
  priceProblem,
  reasonProblem,
  routeProblem,
  textProblem,
  usdInrRateProblem,
  wholeProblem,
  type BudgetRequest,
  type NewProvider,
  type NewUser,
  type PriceRequest,
  type Problem,
  type Role,
  type RouteRequest,
} from "./rules";

// The administration functions as the screens call them: each request is checked by its rules first (a
// refused one is never sent) and each answer by its shape ("BAD_RESPONSE" otherwise).

export interface AdminUser {
  id: string;
  username: string;
  displayName: string;
  role: string;
  domainId: string | null;
  dailyTokenLimit: number | null;
  disabledAt: string | null;
  lockedAt: string | null;
  lastSignInAt: string | null;
  mfaEnrolled: boolean;
}

export interface ProviderRow {
  id: string;
  provider: string;
  label: string;
  base_url: string | null;
  key_last4: string;
  status: "untested" | "active" | "error" | "revoked";
  last_tested_at: string | null;
  last_message: string | null;
}

/** A refused request: the problem the rules found, shown beside the form. */
export class RuleProblem extends AppError {
  constructor(message: string) {
    super("NOT_ALLOWED", message);
  }
}

export const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;
const isText = (value: unknown): value is string => typeof value === "string";
const isTextOrNull = (value: unknown) => value === null || isText(value);

export function answerOf(answer: unknown): Record<string, unknown> {
  if (!isObject(answer) || answer.ok !== true) throw new Error("not a success answer");
  return answer;
}

export function fieldOf<T>(name: string, check: (value: unknown) => value is T) {
  return (answer: unknown): T => {
    const value = answerOf(answer)[name];
    if (!check(value)) throw new Error(`${name} has the wrong shape`);
    return value;
  };
}

export const nothing = (answer: unknown): void => void answerOf(answer);

const isUser = (value: unknown): value is AdminUser =>
  isObject(value) && isText(value.id) && isText(value.username) && isText(value.displayName) && isText(value.role)
  && isTextOrNull(value.domainId) && (value.dailyTokenLimit === null || typeof value.dailyTokenLimit === "number")
  && isTextOrNull(value.disabledAt) && isTextOrNull(value.lockedAt) && isTextOrNull(value.lastSignInAt)
  && typeof value.mfaEnrolled === "boolean";

const isProvider = (value: unknown): value is ProviderRow =>
  isObject(value) && isText(value.id) && isText(value.provider) && isText(value.label) && isText(value.key_last4)
  && value.key_last4.length === 4 && ["untested", "active", "error", "revoked"].includes(value.status as string)
  && !("api_key" in value) && !("apiKey" in value);

export const isUuidText = (value: unknown): value is string => isText(value) && /^[0-9a-f-]{36}$/.test(value);

export const RECOVERY_CODE = /^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){3}$/;

export interface RecoveryCodes {
  codes: string[];
  createdAt: string;
}

function readRecoveryCodes(answer: unknown): RecoveryCodes {
  const { codes, createdAt } = answerOf(answer);
  if (!Array.isArray(codes) || codes.length !== 10 || !codes.every((code) => isText(code) && RECOVERY_CODE.test(code))) {
    throw new Error("codes have the wrong shape");
  }
  if (!isText(createdAt)) throw new Error("createdAt has the wrong shape");
  return { codes, createdAt };
}

export interface RecoveryStatus {
  total: number;
  unused: number;
  createdAt: string | null;
}

function readRecoveryStatus(answer: unknown): RecoveryStatus {
  const { total, unused, createdAt } = answerOf(answer);
  if (typeof total !== "number" || typeof unused !== "number" || !isTextOrNull(createdAt)) throw new Error("wrong shape");
  return { total, unused, createdAt: createdAt as string | null };
}

export interface KeyTest {
  status: "active" | "error";
  message: string;
}

function readKeyTest(answer: unknown): KeyTest {
  const { status, message } = answerOf(answer);
  if ((status !== "active" && status !== "error") || !isText(message) || message.length < 1 || message.length > 200) {
    throw new Error("wrong shape");
  }
  return { status, message };
}

function readTierDefaults(answer: unknown): { routesSet: number; missingTiers: string[] } {
  const { routesSet, missingTiers } = answerOf(answer);
  if (typeof routesSet !== "number" || !Array.isArray(missingTiers) || !missingTiers.every(isText)) throw new Error("wrong shape");
  return { routesSet, missingTiers };
}

export function checked(problem: Problem): void {
  if (problem !== null) throw new RuleProblem(problem);
}

export type UserChange = Partial<Pick<AdminUser, "displayName" | "role" | "domainId" | "dailyTokenLimit">>;

/** The administration functions of one server client. */
export function adminApi(server: ServerClient) {
  const call = <T>(name: string, body: Record<string, unknown>, read: (answer: unknown) => T) =>
    server.callFunction(name, body, read);
  const users = <T>(action: string, body: Record<string, unknown>, read: (answer: unknown) => T) =>
    call("admin-users", { action, ...body }, read);
  const keys = <T>(action: string, body: Record<string, unknown>, read: (answer: unknown) => T) =>
    call("admin-keys", { action, ...body }, read);
  const settings = <T>(action: string, body: Record<string, unknown>, read: (answer: unknown) => T) =>
    call("admin-settings", { action, ...body }, read);
  const withReason = (reason: string, min = 3) => {
    checked(reasonProblem(reason, min));
    return reason.trim();
  };

  return {
    listUsers: () => users("list", {}, fieldOf("users", (v): v is AdminUser[] => Array.isArray(v) && v.every(isUser))),
    async createUser(user: NewUser, taken: readonly string[]) {
      checked(newUserProblem(user, taken));
      return users("create", { ...user, displayName: user.displayName.trim() }, fieldOf("userId", isUuidText));
    },
    /** Sends the changed fields; `after` is the role and domain the user will have, which must fit together. */
    async updateUser(userId: string, change: UserChange, after: { role: Role; domainId: string | null }) {
      if (change.displayName !== undefined) checked(textProblem(change.displayName, 1, 80, "a display name"));
      if (change.dailyTokenLimit !== undefined) checked(wholeProblem(change.dailyTokenLimit, 1, MAX_TOKENS, "the daily token limit"));
      checked(domainProblem(after.role, after.domainId));
      const action = Object.keys(change).every((key) => key === "displayName") ? "rename" : "update";
      return users(action, { userId, ...change }, nothing);
    },
    async setPassword(kind: "setPassword" | "setLevel2", userId: string, password: string, reason: string) {
      checked(passwordProblem(password));
      return users(kind, { userId, password, reason: withReason(reason) }, nothing);
    },
    setAccess: (action: "unlock" | "enable", userId: string) => users(action, { userId }, nothing),
    async endAccess(action: "disable" | "forceLogout", userId: string, reason: string) {
      return users(action, { userId, reason: withReason(reason) }, nothing);
    },
    async generateRecoveryCodes(reason: string, level2Password: string) {
      const body: Record<string, unknown> = {};
      if (reason.trim() !== "") body.reason = withReason(reason, 1);
      if (level2Password !== "") body.level2Password = level2Password;
      return users("generateRecoveryCodes", body, readRecoveryCodes);
    },
    recoveryStatus: () => users("recoveryStatus", {}, readRecoveryStatus),

    async addProvider(provider: NewProvider) {
      checked(newProviderProblem(provider));
      return keys("add", { ...provider, label: provider.label.trim() }, fieldOf("provider", isProvider));
    },
    async replaceKey(providerId: string, apiKey: string) {
      checked(apiKeyProblem(apiKey));
      return keys("replace", { providerId, apiKey }, fieldOf("provider", isProvider));
    },
    testKey: (providerId: string) => keys("test", { providerId }, readKeyTest),
    async revokeKey(providerId: string, reason: string) {
      return keys("revoke", { providerId, reason: withReason(reason, 1) }, nothing);
    },
    applyTierDefaults: (providerId: string) => keys("applyTierDefaults", { providerId }, readTierDefaults),

    async setDomainEnabled(domainId: string, enabled: boolean, reason: string) {
      const body: Record<string, unknown> = { domainId, enabled };
      if (reason.trim() !== "") body.reason = withReason(reason);
      return settings("setDomainEnabled", body, nothing);
    },
    async setRoute(route: RouteRequest) {
      checked(routeProblem(route));
      return settings("setRoute", { ...route }, fieldOf("routeId", isUuidText));
    },
    async deleteRoute(routeId: string, reason: string) {
      return settings("deleteRoute", { routeId, reason: withReason(reason) }, nothing);
    },
    async setBudget(budget: BudgetRequest) {
      checked(budgetProblem(budget));
      return settings("setBudget", { ...budget }, fieldOf("budgetId", isUuidText));
    },
    async deleteBudget(budgetId: string, reason: string) {
      return settings("deleteBudget", { budgetId, reason: withReason(reason) }, nothing);
    },
    async setPrice(price: PriceRequest) {
      checked(priceProblem(price));
      return settings("setPrice", { ...price }, fieldOf("priceId", isUuidText));
    },
    async setUsdInrRate(rate: number | null) {
      checked(usdInrRateProblem(rate));
      return settings("setUsdInrRate", { rate }, nothing);
    },
  };
}

export type AdminApi = ReturnType<typeof adminApi>;
