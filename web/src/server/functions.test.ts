import { describe, expect, it, vi } from "vitest";
import type { BackendFetch } from "./backend-fetch";
import { createFunctionCaller } from "./functions";

const CONNECTION = { backendUrl: "https://acme.example", publishableKey: "sb_publishable_x" };
const identity = (answer: unknown) => answer;

describe("function calls", () => {
  it("sends JSON with the access token and the publishable key", async () => {
    const fetch = vi.fn<BackendFetch>(async () => Response.json({ ok: true }));
    const caller = createFunctionCaller(CONNECTION, fetch, async () => "token-1");
    expect(await caller.call("verify-level2", { password: "p" }, identity)).toEqual({ ok: true });
    expect(fetch).toHaveBeenCalledWith("https://acme.example/functions/v1/verify-level2", {
      method: "POST",
      headers: { authorization: "Bearer token-1", apikey: "sb_publishable_x", "content-type": "application/json" },
      body: '{"password":"p"}',
      timeoutMs: undefined,
      signal: undefined,
    });
  });

  it("fails at once with the session-ended error when there is no access token", async () => {
    const fetch = vi.fn<BackendFetch>();
    const caller = createFunctionCaller(CONNECTION, fetch, async () => null);
    await expect(caller.call("admin-users", { action: "list" }, identity)).rejects.toMatchObject({
      code: "BAD_SIGNATURE",
      message: "Your session has ended. Please sign in again.",
    });
    expect(fetch).not.toHaveBeenCalled();
  });

  it("gives the server's code for a failed answer and BAD_RESPONSE for one the page cannot read", async () => {
    const failed = vi.fn<BackendFetch>(async () =>
      Response.json({ ok: false, error: { code: "LEVEL2_LOCKED" } }, { status: 423 }),
    );
    const caller = createFunctionCaller(CONNECTION, failed, async () => "t");
    await expect(caller.call("verify-level2", {}, identity)).rejects.toMatchObject({ code: "LEVEL2_LOCKED" });

    const garbled = createFunctionCaller(CONNECTION, async () => new Response("<html>"), async () => "t");
    await expect(garbled.call("verify-level2", {}, identity)).rejects.toMatchObject({ code: "BAD_RESPONSE" });
  });

  it("opens a streamed answer: the JSON text sent as it is, the answer handed back unread, failed or not", async () => {
    const failed = Response.json({ ok: false, error: { code: "FORBIDDEN" } }, { status: 403 });
    const fetch = vi.fn<BackendFetch>(async () => failed);
    const caller = createFunctionCaller(CONNECTION, fetch, async () => "token-2");
    const signal = new AbortController().signal;
    const opened = await caller.open("ai-chat", '{"prompt":"q"}', { headers: { accept: "text/event-stream" }, timeoutMs: 180_000, signal });
    expect(opened).toBe(failed);
    expect(opened.bodyUsed).toBe(false);
    expect(fetch).toHaveBeenCalledWith("https://acme.example/functions/v1/ai-chat", {
      method: "POST",
      headers: {
        accept: "text/event-stream",
        authorization: "Bearer token-2",
        apikey: "sb_publishable_x",
        "content-type": "application/json",
      },
      body: '{"prompt":"q"}',
      timeoutMs: 180_000,
      signal,
    });
  });
});
