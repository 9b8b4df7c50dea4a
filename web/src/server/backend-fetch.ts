import { AppError } from "../host/app-error";

export const DEFAULT_TIMEOUT_MS = 20_000;
/** Storage transfers and the chat stream may take minutes. */
export const LONG_TIMEOUT_MS = 180_000;
const STORAGE_OBJECT_PATH = "/storage/v1/object/";

export interface BackendRequest extends RequestInit {
  /** How long to wait for the answer's head; 20 s unless given, 180 s for storage objects. */
  timeoutMs?: number;
}

export type BackendFetch = (address: string | URL, request?: BackendRequest) => Promise<Response>;

/** The one origin the page's server requests may reach; null while no company server is connected. */
export interface BackendOrigin {
  get(): string | null;
  /** Allows the origin of `backendUrl` alone; the returned function withdraws it unless another took its place. */
  allow(backendUrl: string): () => void;
}

export function createBackendOrigin(): BackendOrigin {
  let current: { origin: string } | null = null;
  return {
    get: () => current?.origin ?? null,
    allow(backendUrl) {
      const mine = { origin: new URL(backendUrl).origin };
      current = mine;
      return () => {
        if (current === mine) current = null;
      };
    },
  };
}

/**
 * Every request to the company server goes through here: only HTTPS to the backend's own origin is sent,
 * never with cookies, cache or redirects, and a server that does not answer in time counts as unreachable.
 */
export function createBackendFetch(origin: Pick<BackendOrigin, "get">, send: typeof fetch = globalThis.fetch): BackendFetch {
  return async (address, request = {}) => {
    const target = parseAddress(address);
    const allowed = origin.get();
    if (!target || target.protocol !== "https:" || allowed === null || target.origin !== allowed) {
      throw new AppError("NOT_ALLOWED");
    }
    const { timeoutMs = defaultTimeout(target), signal: callerSignal, ...init } = request;
    if (callerSignal?.aborted) throw callerSignal.reason;
    const controller = new AbortController();
    const onCallerAbort = () => controller.abort(callerSignal?.reason);
    callerSignal?.addEventListener("abort", onCallerAbort, { once: true });
    const timer = setTimeout(() => controller.abort(new AppError("SERVER_UNREACHABLE")), timeoutMs);
    try {
      // The caller's abort stays linked after the head has come, so it also ends an answer still streaming in.
      return await send(target.href, {
        ...init,
        redirect: "error",
        credentials: "omit",
        cache: "no-store",
        signal: controller.signal,
      });
    } catch {
      callerSignal?.removeEventListener("abort", onCallerAbort);
      if (callerSignal?.aborted) throw callerSignal.reason;
      throw new AppError("SERVER_UNREACHABLE");
    } finally {
      clearTimeout(timer);
    }
  };
}

function defaultTimeout(target: URL): number {
  return target.pathname.startsWith(STORAGE_OBJECT_PATH) ? LONG_TIMEOUT_MS : DEFAULT_TIMEOUT_MS;
}

function parseAddress(address: string | URL): URL | null {
  try {
    return new URL(address);
  } catch {
    return null;
  }
}
