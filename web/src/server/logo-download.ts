import { toBase64 } from "../lib/base64url";
import type { BackendFetch } from "./backend-fetch";

export const MAX_LOGO_BYTES = 2_097_152;
const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/**
 * The logo as "data:image/png;base64,…" when the server answers with 1 to 2 MiB of bytes that begin with the
 * PNG signature; null for any other answer. Reading stops as soon as the limit is passed.
 */
export async function downloadLogo(fetch: BackendFetch, logoUrl: string): Promise<string | null> {
  const response = await fetch(logoUrl);
  if (!response.ok || !response.body) return null;
  const bytes = await readAtMost(response.body, MAX_LOGO_BYTES);
  if (!bytes || bytes.length === 0 || !isPng(bytes)) return null;
  return `data:image/png;base64,${toBase64(bytes)}`;
}

function isPng(bytes: Uint8Array): boolean {
  return bytes.length >= PNG_SIGNATURE.length && PNG_SIGNATURE.every((byte, index) => bytes[index] === byte);
}

/** The whole body, or null when it holds more than `limit` bytes. */
async function readAtMost(body: ReadableStream<Uint8Array>, limit: number): Promise<Uint8Array | null> {
  const reader = body.getReader();
  const pieces: Uint8Array[] = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    length += value.length;
    if (length > limit) {
      await reader.cancel().catch(() => {});
      return null;
    }
    pieces.push(value);
  }
  const bytes = new Uint8Array(length);
  let offset = 0;
  for (const piece of pieces) {
    bytes.set(piece, offset);
    offset += piece.length;
  }
  return bytes;
}
