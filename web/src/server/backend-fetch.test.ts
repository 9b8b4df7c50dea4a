import { afterEach, describe, expect, it, vi } from "vitest";
import { AppError } from "../host/app-error";
import { createBackendFetch, createBackendOrigin } from "./backend-fetch";

const BACKEND = "https://acme.example:8443";

/** A network that answers after `ms` unless the request is aborted first. */
function slowNetwork(ms: number) {
  return vi.fn(
    (_address: RequestInfo | URL, init?: RequestInit) =>
      new Promise<Response>((resolve, reject) => {
        const timer = setTimeout(() => resolve(new Response("ok")), ms);
        init?.signal?.addEventListener("abort", () => {
          clearTimeout(timer);
          reject(new DOMException("aborted", "AbortError"));
        });
      }),
  );
}

function connected(send: typeof fetch) {
  const origin = createBackendOrigin();
  const release = origin.allow(BACKEND);
  return { fetch: createBackendFetch(origin, send), origin, release };
}

afterEach(() => vi.useRealTimers());

describe("backend fetch", () => {
  it.each([
    ["another host", "https://evil.example/rest/v1/profiles"],
    ["the backend over http", "http://acme.example:8443/rest/v1/profiles"],
    ["the backend host on another port", "https://acme.example/rest/v1/profiles"],
    ["a relative address", "/rest/v1/profiles"],
  ])("refuses %s and sends nothing", async (_name, address) => {
    const send = vi.fn<typeof globalThis.fetch>();
    const { fetch } = connected(send);
    await expect(fetch(address)).rejects.toMatchObject({ code: "NOT_ALLOWED" });
    expect(send).not.toHaveBeenCalled();
  });

  it("refuses everything once the connection's origin is withdrawn, but not a newer one's", async () => {
    const send = vi.fn<typeof globalThis.fetch>(async () => new Response("{}"));
    const { fetch, origin, release } = connected(send);
    release();
    await expect(fetch(`${BACKEND}/auth/v1/user`)).rejects.toMatchObject({ code: "NOT_ALLOWED" });
    const releaseNext = origin.allow("https://next.example");
    release();
    await expect(fetch("https://next.example/auth/v1/user")).resolves.toBeInstanceOf(Response);
    releaseNext();
    expect(origin.get()).toBeNull();
  });

  it("sends without redirects, credentials or cache", async () => {
    const send = vi.fn<typeof globalThis.fetch>(async () => new Response("{}"));
    await connected(send).fetch(`${BACKEND}/rest/v1/profiles?select=id`, { method: "GET" });
    expect(send).toHaveBeenCalledWith(
      `${BACKEND}/rest/v1/profiles?select=id`,
      expect.objectContaining({ method: "GET", redirect: "error", credentials: "omit", cache: "no-store" }),
    );
  });

  it("gives up on a table read after 20 s but waits for a storage download of 60 s", async () => {
    vi.useFakeTimers();
    const { fetch } = connected(slowNetwork(25_000));
    const table = fetch(`${BACKEND}/rest/v1/profiles`);
    const tableFailure = expect(table).rejects.toMatchObject({ code: "SERVER_UNREACHABLE" });
    await vi.advanceTimersByTimeAsync(25_000);
    await tableFailure;

    const download = connected(slowNetwork(60_000)).fetch(`${BACKEND}/storage/v1/object/uploads/u1/a.pdf`);
    await vi.advanceTimersByTimeAsync(60_000);
    await expect(download).resolves.toBeInstanceOf(Response);
  });

  it("turns a network failure into SERVER_UNREACHABLE and passes the caller's abort on unchanged", async () => {
    const { fetch } = connected(vi.fn<typeof globalThis.fetch>(async () => Promise.reject(new TypeError("Failed to fetch"))));
    await expect(fetch(`${BACKEND}/auth/v1/user`)).rejects.toEqual(new AppError("SERVER_UNREACHABLE"));

    const caller = new AbortController();
    const reason = new Error("the user cancelled");
    const slow = connected(slowNetwork(5_000)).fetch(`${BACKEND}/auth/v1/user`, { signal: caller.signal });
    caller.abort(reason);
    await expect(slow).rejects.toBe(reason);
  });

  it("keeps the caller's abort linked to an answer whose head has come, so a stop ends its stream", async () => {
    let sent: AbortSignal | undefined;
    const send = vi.fn<typeof globalThis.fetch>(async (_address, init) => {
      sent = init?.signal ?? undefined;
      return new Response("streaming");
    });
    const caller = new AbortController();
    await connected(send).fetch(`${BACKEND}/functions/v1/ai-chat`, { method: "POST", signal: caller.signal });
    expect(sent?.aborted).toBe(false);
    caller.abort(new Error("stopped"));
    expect(sent?.aborted).toBe(true);
  });
});
