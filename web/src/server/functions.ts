import { AppError } from "../host/app-error";
import type { Connection } from "../host/commands";
import type { BackendFetch } from "./backend-fetch";
import { readAnswer, serverFailure } from "./server-error";

export interface FunctionCallOptions {
  /** GET sends no body; POST unless given. */
  method?: "GET" | "POST";
  /** "none" for the few functions called without a signed-in user. */
  auth?: "user" | "none";
  headers?: Record<string, string>;
  timeoutMs?: number;
  signal?: AbortSignal;
}

export interface FunctionCaller {
  call<T>(name: string, body: unknown, read: (answer: unknown) => T, options?: FunctionCallOptions): Promise<T>;
  /**
   * Posts a JSON text with the access token and hands back the answer as it arrives, failed or not, for
   * answers the caller reads as a stream.
   */
  open(name: string, body: string, options?: Omit<FunctionCallOptions, "method" | "auth">): Promise<Response>;
}

/** Edge functions at `backendUrl` + "/functions/v1/" + name, with the access token unless told otherwise. */
export function createFunctionCaller(
  connection: Connection,
  fetch: BackendFetch,
  accessToken: () => Promise<string | null>,
): FunctionCaller {
  async function send(name: string, body: string | undefined, options: FunctionCallOptions): Promise<Response> {
    const { method = "POST", auth = "user", headers = {}, timeoutMs, signal } = options;
    const sent: Record<string, string> = { ...headers, apikey: connection.publishableKey };
    if (auth === "user") {
      const token = await accessToken();
      if (!token) throw new AppError("BAD_SIGNATURE");
      sent.authorization = `Bearer ${token}`;
    }
    if (method === "POST") sent["content-type"] = "application/json";
    return fetch(`${connection.backendUrl}/functions/v1/${name}`, {
      method,
      headers: sent,
      body: method === "POST" ? body : undefined,
      timeoutMs,
      signal,
    });
  }
  return {
    async call(name, body, read, options = {}) {
      const response = await send(name, JSON.stringify(body), options);
      if (!response.ok) throw await serverFailure(response);
      return readAnswer(response, read);
    },
    open: (name, body, options = {}) => send(name, body, { ...options, method: "POST", auth: "user" }),
  };
}
