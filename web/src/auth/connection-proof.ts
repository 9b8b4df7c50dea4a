import { AppError } from "../host/app-error";
import { fromBase64Url, toBase64Url } from "../lib/base64url";

const SECRET_BYTES = 32;
const DEVICE_ID = /^[0-9a-f]{32}$/;

/**
 * Shows the server that this PC was given a current connection code: HMAC-SHA-256 keyed with the code's
 * secret over "deviceId|ts", as base64url.
 */
export async function connectionProof(secret: string, deviceId: string, ts: number): Promise<string> {
  const key = fromBase64Url(secret);
  if (key?.length !== SECRET_BYTES) throw new AppError("KEY_LENGTH", "secret must be 32 bytes as base64url");
  try {
    if (!DEVICE_ID.test(deviceId)) throw new AppError("DEVICE_ID", "invalid device id");
    if (!Number.isSafeInteger(ts) || ts < 0) throw new AppError("PROOF_INPUT", "ts must be a whole number of seconds");
    const hmacKey = await crypto.subtle.importKey("raw", key as Uint8Array<ArrayBuffer>, { name: "HMAC", hash: "SHA-256" }, false, [
      "sign",
    ]);
    const mac = await crypto.subtle.sign("HMAC", hmacKey, new TextEncoder().encode(`${deviceId}|${ts}`));
    return toBase64Url(new Uint8Array(mac));
  } finally {
    key.fill(0);
  }
}
