import { AppError } from "../host/app-error";
import type { Connection } from "../host/commands";
import { LONG_TIMEOUT_MS, type BackendFetch } from "./backend-fetch";

/** The address of a stored upload, every segment of its path encoded on its own. */
export function uploadObjectAddress(backendUrl: string, storagePath: string): string {
  const encoded = storagePath.split("/").map(encodeURIComponent).join("/");
  return `${backendUrl.replace(/\/+$/, "")}/storage/v1/object/uploads/${encoded}`;
}

/**
 * One byte range of a stored upload. The answer must be partial content, or the whole object for a read from
 * the start, and exactly as long as asked; anything else is "BAD_RESPONSE".
 */
export async function readStorageRange(
  connection: Connection,
  fetch: BackendFetch,
  accessToken: string | null,
  read: { storagePath: string; offset: number; length: number; signal?: AbortSignal },
): Promise<Uint8Array> {
  if (accessToken === null) throw new AppError("FORBIDDEN");
  const { storagePath, offset, length, signal } = read;
  const response = await fetch(uploadObjectAddress(connection.backendUrl, storagePath), {
    headers: {
      authorization: `Bearer ${accessToken}`,
      apikey: connection.publishableKey,
      range: `bytes=${offset}-${offset + length - 1}`,
    },
    timeoutMs: LONG_TIMEOUT_MS,
    signal,
  });
  const statusFits = response.status === 206 || (response.status === 200 && offset === 0);
  if (!statusFits) {
    await response.body?.cancel();
    throw new AppError(response.status === 401 || response.status === 403 ? "FORBIDDEN" : "BAD_RESPONSE");
  }
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (bytes.length !== length) throw new AppError("BAD_RESPONSE");
  return bytes;
}
