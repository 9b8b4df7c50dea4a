import { fromBase64Url, sha256Hex } from './encoding.js';

// The PC's signed requests: field forms, the freshness of their timestamp, the Ed25519 signature over the
// exact message the PC signed, and the connection proof of a registration.

export const TIMESTAMP_WINDOW_SECONDS = 300;
export const DEVICE_ID = /^[0-9a-f]{32}$/;

export const isBytes = (value: unknown, length: number): value is string =>
  typeof value === 'string' && fromBase64Url(value)?.length === length;

export const isTimestamp = (value: unknown): value is number =>
  typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;

export const isFresh = (ts: number) => Math.abs(Math.floor(Date.now() / 1000) - ts) <= TIMESTAMP_WINDOW_SECONDS;

// A one-line text of 1 to `max` characters.
export const isLine = (value: unknown, max: number): value is string =>
  typeof value === 'string' && value.length >= 1 && [...value].length <= max && !/[\r\n]/.test(value);

export async function verifySignature(publicKey: string, signature: string, message: string): Promise<boolean> {
  const keyBytes = fromBase64Url(publicKey);
  const signatureBytes = fromBase64Url(signature);
  if (keyBytes?.length !== 32 || signatureBytes?.length !== 64) return false;
  const key = await crypto.subtle.importKey('raw', keyBytes, { name: 'Ed25519' }, false, ['verify']);
  return crypto.subtle.verify({ name: 'Ed25519' }, key, signatureBytes, new TextEncoder().encode(message));
}

export interface Registration {
  deviceId: string;
  devicePublicKey: string;
  deviceName: string;
  appVersion: string;
  osVersion: string;
  ts: number;
  nonce: string;
  proof: string;
  signature: string;
}

export function readRegistration(value: unknown): Registration | null {
  if (typeof value !== 'object' || value === null) return null;
  const r = value as Record<string, unknown>;
  const valid = typeof r.deviceId === 'string' && DEVICE_ID.test(r.deviceId) && isBytes(r.devicePublicKey, 32)
    && isLine(r.deviceName, 120) && isLine(r.appVersion, 32) && isLine(r.osVersion, 128) && isTimestamp(r.ts)
    && isBytes(r.nonce, 16) && isBytes(r.proof, 32) && isBytes(r.signature, 64);
  return valid ? (r as unknown as Registration) : null;
}

export const registrationMessage = (r: Registration) =>
  ['CVA-DEVREG-1', r.deviceId, r.devicePublicKey, r.ts, r.nonce, r.proof].join('\n');

// The PC's identifier is derived from its key, and the registration is signed by that key.
export async function isOwnRegistration(r: Registration): Promise<boolean> {
  const digest = await sha256Hex(fromBase64Url(r.devicePublicKey)!);
  return digest.slice(0, 32) === r.deviceId && verifySignature(r.devicePublicKey, r.signature, registrationMessage(r));
}

// Whether the proof is HMAC-SHA-256 over "deviceId|ts" keyed with this 32-byte secret (compared in constant time).
export async function proofMatches(r: Registration, secret: string): Promise<boolean> {
  const secretBytes = fromBase64Url(secret);
  if (secretBytes?.length !== 32) return false;
  const key = await crypto.subtle.importKey('raw', secretBytes, { name: 'HMAC', hash: 'SHA-256' }, false, ['verify']);
  return crypto.subtle.verify('HMAC', key, fromBase64Url(r.proof)!, new TextEncoder().encode(`${r.deviceId}|${r.ts}`));
}
