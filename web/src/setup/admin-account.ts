import { AppError } from "../host/app-error";
import type { ServerClient } from "../server/server-client";
import { FIELD_LIMITS } from "./field-limits";
import { FIELD_MESSAGES } from "./setup-texts";

// The first administrator, made through the company server's setup function with the setup secret.

export const SETUP_FUNCTION = "setup-company";
export const SETUP_SECRET_HEADER = "x-corvaneai-setup-secret";
const USERNAME = /^[a-z0-9][a-z0-9._-]{2,31}$/;
const USER_ID = /^.{1,64}$/su;

export interface AdminForm {
  username: string;
  displayName: string;
  password: string;
  passwordAgain: string;
  level2Password: string;
  level2PasswordAgain: string;
}

export interface AdminAccount {
  username: string;
  displayName: string;
  password: string;
  level2Password: string;
}

/** The device-registration record of this PC, its proof keyed with the given secret. */
export type DeviceRegistration = Record<string, unknown>;

export type FieldProblems = Partial<Record<keyof AdminForm, string>>;

// The server counts the upper limit in bytes, as the platform's password hashing does.
const isPassword = (text: string) =>
  [...text].length >= FIELD_LIMITS.passwordMin &&
  new TextEncoder().encode(text).length <= FIELD_LIMITS.passwordMax &&
  /[A-Za-z]/.test(text) &&
  /[0-9]/.test(text);

/** The account the form describes, or what is wrong with each field. */
export function checkAdminForm(form: AdminForm): { ok: true; account: AdminAccount } | { ok: false; problems: FieldProblems } {
  const username = form.username.trim().toLowerCase();
  const displayName = form.displayName.trim();
  const problems: FieldProblems = {};
  if (!USERNAME.test(username)) problems.username = FIELD_MESSAGES.username;
  if (displayName === "" || [...displayName].length > FIELD_LIMITS.displayName) problems.displayName = FIELD_MESSAGES.displayName;
  if (!isPassword(form.password)) problems.password = FIELD_MESSAGES.password;
  else if (form.passwordAgain !== form.password) problems.passwordAgain = FIELD_MESSAGES.passwordMismatch;
  if (!isPassword(form.level2Password)) problems.level2Password = FIELD_MESSAGES.level2Password;
  else if (form.level2Password === form.password) problems.level2Password = FIELD_MESSAGES.level2SameAsPassword;
  else if (form.level2PasswordAgain !== form.level2Password) problems.level2PasswordAgain = FIELD_MESSAGES.level2Mismatch;
  if (Object.keys(problems).length > 0) return { ok: false, problems };
  return { ok: true, account: { username, displayName, password: form.password, level2Password: form.level2Password } };
}

function readUserId(answer: unknown): string {
  const userId = typeof answer === "object" && answer !== null ? (answer as Record<string, unknown>).userId : undefined;
  if (typeof userId !== "string" || !USER_ID.test(userId)) throw new AppError("BAD_RESPONSE");
  return userId;
}

/** Creates the administrator and registers this PC for it; resolves with the new user's id. */
export function createAdministrator(
  server: Pick<ServerClient, "callFunction">,
  setupSecret: string,
  account: AdminAccount,
  device: DeviceRegistration,
): Promise<string> {
  return server.callFunction(SETUP_FUNCTION, { action: "createAdmin", ...account, device }, readUserId, {
    auth: "none",
    headers: { [SETUP_SECRET_HEADER]: setupSecret },
  });
}
