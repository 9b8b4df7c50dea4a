// Characters are built from at most this many bytes at once, to stay clear of argument-count limits.
const CHARS_PER_STEP = 8_192;

/** Standard base64 (with padding) of the bytes. */
export function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let start = 0; start < bytes.length; start += CHARS_PER_STEP) {
    binary += String.fromCharCode(...bytes.subarray(start, start + CHARS_PER_STEP));
  }
  return btoa(binary);
}

/** Turns standard base64 into base64url without padding. */
export function base64ToBase64Url(base64: string): string {
  return base64.replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** Base64url without padding of the bytes. */
export function toBase64Url(bytes: Uint8Array): string {
  return base64ToBase64Url(toBase64(bytes));
}
