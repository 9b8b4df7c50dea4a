import { byteString, byteStringBytes } from "./byte-string";

/** Standard base64 (with padding) of the bytes. */
export function toBase64(bytes: Uint8Array): string {
  return btoa(byteString(bytes));
}

/** Turns standard base64 into base64url without padding. */
export function base64ToBase64Url(base64: string): string {
  return base64.replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** Base64url without padding of the bytes. */
export function toBase64Url(bytes: Uint8Array): string {
  return base64ToBase64Url(toBase64(bytes));
}

const BASE64URL = /^[A-Za-z0-9_-]*$/;

/** The bytes of base64url text without padding, or null when the text is not exactly that. */
export function fromBase64Url(text: string): Uint8Array | null {
  if (!BASE64URL.test(text) || text.length % 4 === 1) return null;
  const bytes = fromBase64(text.replace(/-/g, "+").replace(/_/g, "/").padEnd(Math.ceil(text.length / 4) * 4, "="));
  // Unused low bits must be zero, so that each byte string has one text.
  return toBase64Url(bytes) === text ? bytes : null;
}

/** The bytes of standard base64 text (padding optional); throws on text that is not base64. */
export function fromBase64(base64: string): Uint8Array {
  return byteStringBytes(atob(base64));
}
