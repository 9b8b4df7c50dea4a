import { beforeEach, describe, expect, it, vi } from "vitest";
import { createBackendOrigin } from "./backend-fetch";
import { createCompanyServer } from "./company-server";

const CONNECTION = { backendUrl: "https://acme.example", publishableKey: "sb_publishable_x" };

function setUp() {
  const stored = new Map<string, string>();
  const sessions = {
    sessionGet: vi.fn(async (key: string) => stored.get(key) ?? null),
    sessionSet: vi.fn(async (key: string, value: string) => void stored.set(key, value)),
    sessionRemove: vi.fn(async (key: string) => void stored.delete(key)),
  };
  const send = vi.fn<typeof fetch>(async () => Response.json([]));
  const origin = createBackendOrigin();
  return { sessions, send, origin, open: () => createCompanyServer(CONNECTION, { origin, sessions, send }) };
}

const sentUrls = (send: ReturnType<typeof setUp>["send"]) => send.mock.calls.map(([address]) => new URL(String(address)));

beforeEach(() => localStorage.clear());

describe("the company-server client", () => {
  it("keeps its session through the host's session commands, never in the view's storage", async () => {
    const run = setUp();
    const client = await run.open();
    await client.signOut();
    expect(run.sessions.sessionGet).toHaveBeenCalled();
    expect(localStorage.length).toBe(0);
    client.disconnect();
  });

  it("reads a table in pages ordered by the unique key last, through the guarded fetch", async () => {
    const run = setUp();
    const client = await run.open();
    await client.readAll({ table: "prompt_log", columns: "id,created_at", order: [{ column: "created_at", ascending: false }], uniqueKey: "id" });
    const [read] = sentUrls(run.send).filter((url) => url.pathname === "/rest/v1/prompt_log");
    expect(Object.fromEntries(read.searchParams)).toMatchObject({ order: "created_at.desc,id.asc", offset: "0", limit: "1000" });
    expect(run.send.mock.calls.at(-1)?.[1]).toMatchObject({ redirect: "error", credentials: "omit" });
    client.disconnect();
  });

  it("records the end of a session and, once disconnected, lets no request out", async () => {
    const run = setUp();
    const client = await run.open();
    run.send.mockResolvedValueOnce(new Response(null, { status: 204 }));
    await client.logSessionEnd("logout");
    const [address, init] = run.send.mock.calls.at(-1)!;
    expect(String(address)).toBe("https://acme.example/rest/v1/rpc/log_session_end");
    expect(init?.body).toBe('{"p_event":"logout"}');

    client.disconnect();
    expect(run.origin.get()).toBeNull();
    const calls = run.send.mock.calls.length;
    await expect(client.getBranding()).rejects.toMatchObject({ code: "NOT_ALLOWED" });
    expect(run.send.mock.calls.length).toBe(calls);
  });

  it.each([
    ["tries once more after a server failure", [503, 200], 2, true],
    ["gives up after a second server failure", [500, 502], 2, false],
    ["does not repeat a refused record", [400], 1, false],
  ])("records a saved export: %s", async (_name, statuses, calls, recorded) => {
    const run = setUp();
    const client = await run.open();
    for (const status of statuses) {
      run.send.mockResolvedValueOnce(
        status === 200 ? Response.json(7) : Response.json({ code: "22023", message: "no" }, { status }),
      );
    }
    const before = run.send.mock.calls.length;
    const record = { promptId: null, exportType: "pdf", fileName: "a.pdf", sha256: "c".repeat(64), deviceId: null };
    const logged = client.logExport(record);
    await (recorded ? expect(logged).resolves.toBeUndefined() : expect(logged).rejects.toBeInstanceOf(Error));
    const sent = run.send.mock.calls.slice(before);
    expect(sent).toHaveLength(calls);
    expect(String(sent[0][0])).toBe("https://acme.example/rest/v1/rpc/log_export");
    expect(JSON.parse(String(sent[0][1]?.body))).toEqual({
      p_prompt_id: null, p_export_type: "pdf", p_file_name: "a.pdf", p_sha256: "c".repeat(64), p_device_id: null,
    });
    client.disconnect();
  });
});
