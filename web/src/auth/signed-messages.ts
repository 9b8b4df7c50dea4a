import { AppError } from "../host/app-error";

// The two messages the device key signs. The server rebuilds them from the request, so every byte counts:
// fields joined by single line feeds, no line feed at the end.

const SIGN_IN_PREFIX = "CVA-LOGIN-1";
const REGISTRATION_PREFIX = "CVA-DEVREG-1";

type Field = [name: string, value: string | number];

function fieldText([name, value]: Field): string {
  if (typeof value === "number") {
    if (!Number.isSafeInteger(value) || value < 0) throw new AppError("SIGNING_STRING", `${name} must be an integer`);
    return String(value);
  }
  if (value === "") throw new AppError("SIGNING_STRING", `${name} is required`);
  if (/[\r\n]/.test(value)) throw new AppError("SIGNING_STRING", `${name} must not contain line breaks`);
  return value;
}

function message(prefix: string, fields: Field[]): string {
  return [prefix, ...fields.map(fieldText)].join("\n");
}

export interface SignInFields {
  /** As typed; the message carries it trimmed and in lower case. */
  username: string;
  deviceId: string;
  ts: number;
  nonce: string;
}

export function signInMessage(fields: SignInFields): string {
  return message(SIGN_IN_PREFIX, [
    ["username", fields.username.trim().toLowerCase()],
    ["deviceId", fields.deviceId],
    ["ts", fields.ts],
    ["nonce", fields.nonce],
  ]);
}

export interface RegistrationFields {
  deviceId: string;
  devicePublicKey: string;
  ts: number;
  nonce: string;
  proof: string;
}

export function registrationMessage(fields: RegistrationFields): string {
  return message(REGISTRATION_PREFIX, [
    ["deviceId", fields.deviceId],
    ["devicePublicKey", fields.devicePublicKey],
    ["ts", fields.ts],
    ["nonce", fields.nonce],
    ["proof", fields.proof],
  ]);
}
