/** A rejected command: the value is what the page's transport rejects with (a code, or the shell's text). */
export class HostFailure {
  constructor(readonly value: string) {}
}

export type Args = Record<string, unknown>;

/** One call as the host's command layer sees it: JSON arguments, or a raw body with its headers. */
export interface HostCall {
  command: string;
  args: Args;
  body: Uint8Array | null;
  headers: Record<string, string>;
  /** The sender of the progress channel passed under `key`; the shell refuses a call without one. */
  channel(key: string): (message: unknown) => void;
}

/** The shell's refusal of a missing or mistyped argument; it never echoes the value. */
export function invalidArg(call: HostCall, key: string): HostFailure {
  return new HostFailure(`invalid args \`${key}\` for command \`${call.command}\``);
}

/** Reads a text argument as the shell does: a missing or mistyped one never reaches the command. */
export function textArg(call: HostCall, key: string): string {
  const value = call.args[key];
  if (typeof value !== "string") throw invalidArg(call, key);
  return value;
}

export function optionalTextArg(call: HostCall, key: string): string | null {
  const value = call.args[key];
  if (value === undefined || value === null) return null;
  return textArg(call, key);
}

export function integerArg(call: HostCall, key: string): number {
  const value = call.args[key];
  if (typeof value !== "number" || !Number.isSafeInteger(value) || value < 0) throw invalidArg(call, key);
  return value;
}

export function textListArg(call: HostCall, key: string): string[] {
  const value = call.args[key];
  if (!Array.isArray(value) || !value.every((item) => typeof item === "string")) throw invalidArg(call, key);
  return value;
}

export const utf8Length = (text: string) => Buffer.byteLength(text, "utf8");

export const notAllowed = () => new HostFailure("NOT_ALLOWED");

const BASE64URL = /^[A-Za-z0-9_-]*$/;

/** Strict base64url without padding, as the host reads binary text; null for anything else. */
export function decodeStrictBase64Url(text: string): Buffer | null {
  if (!BASE64URL.test(text)) return null;
  const bytes = Buffer.from(text, "base64url");
  return bytes.toString("base64url") === text ? bytes : null;
}
