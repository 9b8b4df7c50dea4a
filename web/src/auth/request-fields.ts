import type { AppInfo } from "../host/commands";
import { toBase64Url } from "../lib/base64url";

// Fields every signed request carries besides its message.

export const APP_VERSION = "1.1.0";
const NONCE_BYTES = 16;
const MAX_DEVICE_NAME = 120;
const MAX_OS_VERSION = 128;
const FALLBACK_DEVICE_NAME = "Unnamed PC";
const FALLBACK_OS_VERSION = "Unknown system";

export const nowSeconds = (now: () => number = Date.now) => Math.floor(now() / 1000);

/** 16 random bytes from the platform's cryptographic source, as base64url (22 characters). */
export function freshNonce(): string {
  return toBase64Url(crypto.getRandomValues(new Uint8Array(NONCE_BYTES)));
}

function oneLine(text: string, max: number, fallback: string): string {
  const line = [...text.replace(/[\r\n\t]+/g, " ").trim()].slice(0, max).join("").trim();
  return line === "" ? fallback : line;
}

/** The PC's name and system as the server takes them: one line each, within their lengths. */
export function describeDevice(info: AppInfo): { deviceName: string; osVersion: string } {
  return {
    deviceName: oneLine(info.deviceName, MAX_DEVICE_NAME, FALLBACK_DEVICE_NAME),
    osVersion: oneLine(info.osVersion, MAX_OS_VERSION, FALLBACK_OS_VERSION),
  };
}
