import { AppError } from "../host/app-error";
import type { ServerClient } from "../server/server-client";

const SIX_DIGITS = /^\d{6}$/;

/** Raises the session with the user's verified authenticator; any failure is "MFA_FAILED". */
export async function passSecondFactor(client: ServerClient, code: string): Promise<void> {
  const typed = code.trim();
  if (!SIX_DIGITS.test(typed)) throw new AppError("MFA_FAILED");
  const [factorId] = await client.verifiedTotpFactors();
  if (factorId === undefined || !(await client.verifyTotp(factorId, typed))) throw new AppError("MFA_FAILED");
}
