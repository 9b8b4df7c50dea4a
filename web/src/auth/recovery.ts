import { AppError, errorCode } from "../host/app-error";
import { isObject } from "../host/validate";
import type { ServerClient } from "../server/server-client";
import { AUTH_TEXTS } from "./auth-texts";

export interface RecoveryRequest {
  username: string;
  code: string;
  newPassword: string;
}

const MAX_FIELD = 64;

export function isNewPassword(password: string): boolean {
  return password.length >= 10 && password.length <= 72 && /\p{L}/u.test(password) && /\d/.test(password);
}

const within = (text: string) => text.length >= 1 && [...text].length <= MAX_FIELD;

/** Sets a new password with one recovery code, for a user who lost the authenticator; the codes left. */
export async function resetWithRecoveryCode(client: ServerClient, request: RecoveryRequest): Promise<number> {
  const username = request.username.trim();
  const code = request.code.trim();
  if (!within(username) || !within(code)) throw new AppError("INVALID_CREDENTIALS", AUTH_TEXTS.recoveryInvalid);
  if (!isNewPassword(request.newPassword)) throw new AppError("BAD_REQUEST", AUTH_TEXTS.newPasswordRule);
  try {
    return await client.callFunction(
      "admin-recovery",
      { username, code, newPassword: request.newPassword },
      readCodesLeft,
      { auth: "none" },
    );
  } catch (failure) {
    if (errorCode(failure) === "INVALID_CREDENTIALS") throw new AppError("INVALID_CREDENTIALS", AUTH_TEXTS.recoveryInvalid);
    throw failure;
  }
}

function readCodesLeft(answer: unknown): number {
  const left = isObject(answer) ? answer.codesLeft : undefined;
  if (!isObject(answer) || answer.ok !== true || typeof left !== "number" || !Number.isSafeInteger(left) || left < 0) {
    throw new AppError("BAD_RESPONSE");
  }
  return left;
}
