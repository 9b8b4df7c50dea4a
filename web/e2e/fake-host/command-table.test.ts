import { createHash } from "node:crypto";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { FakeHost, HOST_COMMANDS, type FakeHostOptions, type IncomingCall } from "./fake-host";
import { newSetupRecord } from "./provisioning";

// Every command of the host's table answers with the shape the host gives, from a fake host made for it.

const HOST_SOURCES = fileURLToPath(new URL("../../../src", import.meta.url));
const DOCUMENT = "document-1";
const SECRET = Buffer.alloc(32, 7).toString("base64url");
const CONNECTION = { backendUrl: "https://acme.example", publishableKey: "pk_1" };
const CODE = "CVAC1-" + Buffer.from(JSON.stringify({ v: 1, ...CONNECTION, secret: SECRET })).toString("base64url");
const FILE = Buffer.from("hello, preview");
const FILE_SHA256 = createHash("sha256").update(FILE).digest("hex");
const PNG = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(8)]);
const PROGRESS = { __cvaChannel: 1 };
const UPDATE = { version: "1.2.0", notes: "Fixes", serverVersion: null };
const HEX32 = expect.stringMatching(/^[0-9a-f]{32}$/);
const PICK: FakeHostOptions = { pickDialog: () => ({ fileName: "notes.txt", bytes: FILE }) };

/** The names of the real host's command table, read from its source wherever the file now lies. */
function hostTableNames(folder: string): string[] {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) {
      const found = hostTableNames(path);
      if (found.length > 0) return found;
    } else if (entry.name.endsWith(".cpp")) {
      const names = [...readFileSync(path, "utf8").matchAll(/CommandSpec\{"([^"]+)"/g)].map((match) => match[1]!);
      if (names.length > 0) return names;
    }
  }
  return [];
}

async function run(host: FakeHost, command: string, call: IncomingCall = {}) {
  const answer = await host.answer(DOCUMENT, command, call);
  if (!answer.ok) throw new Error(`${command} failed with ${answer.error}`);
  return answer;
}

async function pickedHandle(host: FakeHost): Promise<string> {
  const picked = await run(host, "upload_pick", { args: { extensions: ["txt"] } });
  return (picked.value as { handle: string }).handle;
}

async function previewEntry(host: FakeHost, finished = true): Promise<string> {
  const begun = await run(host, "preview_cache_begin", { args: { sizeBytes: FILE.length, sha256: FILE_SHA256 } });
  const handle = begun.value as string;
  await run(host, "preview_cache_append", { body: FILE, headers: { "x-handle": handle, "x-offset": "0" } });
  if (finished) await run(host, "preview_cache_finish", { args: { handle } });
  return handle;
}

interface Row {
  command: (typeof HOST_COMMANDS)[number];
  options?: FakeHostOptions;
  /** The call, made after any calls the command needs first. */
  call?: IncomingCall | ((host: FakeHost) => Promise<IncomingCall>);
  result: unknown;
  messages?: unknown[];
}

const SERVICE_KEY = "service-key-of-the-stack-0123456789";
const MIGRATIONS = (JSON.parse(readFileSync(new URL("../../../resources/server/manifest.json", import.meta.url), "utf8")) as { migrations: unknown[] }).migrations.length;

/** A step's events: "active", one more "active" per item of a step with items, then "done". */
const progressOf = (steps: string[], items: Record<string, number> = {}) =>
  steps.flatMap((step, index) => {
    const message = (status: string, done: number, detail: string | null) => ({
      channel: 1,
      message: { step, status, done, total: steps.length, detail },
    });
    const count = items[step] ?? 0;
    return [
      message("active", index, null),
      ...Array.from({ length: count }, (_, item) => message("active", index, `Migration ${item + 1} of ${count}`)),
      message("done", index + 1, null),
    ];
  });

const ROWS: Row[] = [
  { command: "app_info", result: { version: "1.1.0", osVersion: expect.any(String), deviceName: expect.any(String), installKind: "per_user_nsis" } },
  { command: "device_info", result: { deviceId: HEX32, devicePublicKey: expect.stringMatching(/^[A-Za-z0-9_-]{43}$/), keyScope: "user" } },
  { command: "device_sign", call: { args: { message: "CVA-DEVREG-1\nabc" } }, result: expect.stringMatching(/^[A-Za-z0-9_-]{86}$/) },
  { command: "connection_parse", call: { args: { code: CODE } }, result: { ...CONNECTION, secret: SECRET } },
  { command: "connection_save", call: { args: CONNECTION }, result: null },
  { command: "connection_load", options: { connection: CONNECTION }, result: CONNECTION },
  { command: "connection_clear", options: { connection: CONNECTION }, result: null },
  { command: "connection_code_file", options: { codeFile: `${CODE}\r\n` }, result: CODE },
  {
    command: "provision_state_load",
    options: { setupState: { ...newSetupRecord(), wizardStep: 3, setupSecret: SECRET, serviceKey: "svc" } },
    result: {
      v: 1, wizardStep: 3, provider: null, organizationSlug: null, projectName: null, createRequestedAt: null, projectRef: null,
      region: null, serverUrl: null, backendUrl: null, publishableKey: null, completedSteps: [], adminUsername: null,
    },
  },
  { command: "provision_setup_secret", options: { setupState: newSetupRecord() }, result: expect.stringMatching(/^[A-Za-z0-9_-]{43}$/) },
  { command: "provision_mark_step", options: { setupState: newSetupRecord() }, call: { args: { wizardStep: 4, adminUsername: "admin.one" } }, result: null },
  { command: "provision_forget_supabase_access", result: null },
  { command: "provision_clear", options: { setupState: newSetupRecord() }, result: null },
  { command: "provision_oauth_begin", result: { organizations: [{ slug: "acme-org", name: "Acme" }] } },
  { command: "provision_oauth_cancel", result: null },
  { command: "provision_use_access_token", call: { args: { token: `sbp_${"a1".repeat(20)}` } }, result: { organizations: [{ slug: "acme-org", name: "Acme" }] } },
  {
    command: "provision_list_projects",
    options: { setupState: { ...newSetupRecord(), supabaseAccess: { kind: "personal_token" } } },
    result: [{ ref: expect.any(String), name: expect.any(String), status: expect.any(String) }],
  },
  {
    command: "provision_run",
    options: { setupState: newSetupRecord() },
    call: { args: { target: { kind: "self_hosted", serverUrl: "https://db.acme.example", serviceKey: SERVICE_KEY, clientSlug: "acme" }, onProgress: PROGRESS } },
    result: { backendUrl: expect.stringMatching(/^https:\/\//), publishableKey: expect.any(String) },
    messages: progressOf(["connect", "migrations", "server_config", "check_functions", "check_auth", "health_check"], {
      migrations: MIGRATIONS,
    }),
  },
  {
    command: "provision_update_server",
    options: { connection: CONNECTION },
    call: { args: { onProgress: PROGRESS, serviceKey: SERVICE_KEY } },
    result: { serverVersion: "1.1.0" },
    messages: progressOf(["connect", "migrations", "server_config"], { migrations: MIGRATIONS }),
  },
  { command: "open_guide", call: { args: { guide: "pc_connection" } }, result: null },
  { command: "open_provider_site", call: { args: { provider: "azure" } }, result: null },
  { command: "update_check", options: { update: UPDATE }, result: UPDATE },
  { command: "update_install", options: { update: UPDATE }, call: { args: { version: "1.2.0" } }, result: null },
  { command: "session_get", call: async (host) => (await run(host, "session_set", { args: { key: "k", value: "v" } }), { args: { key: "k" } }), result: "v" },
  { command: "session_set", call: { args: { key: "k", value: "v" } }, result: null },
  { command: "session_remove", call: { args: { key: "k" } }, result: null },
  { command: "session_clear", result: null },
  {
    command: "save_file",
    call: { args: { defaultName: "a.txt", bytesB64: FILE.toString("base64url"), filterName: "Text file", extensions: ["txt"] } },
    result: "/home/user/Documents/Corvane AI/a.txt",
  },
  {
    command: "show_in_folder",
    call: async (host) => {
      const args = { defaultName: "a.txt", bytesB64: FILE.toString("base64url"), filterName: "Text file", extensions: ["txt"] };
      return { args: { path: (await run(host, "save_file", { args })).value } };
    },
    result: null,
  },
  { command: "upload_pick", options: PICK, call: { args: { extensions: ["txt"] } }, result: { handle: HEX32, fileName: "notes.txt", sizeBytes: FILE.length } },
  {
    command: "upload_hash",
    options: PICK,
    call: async (host) => ({ args: { handle: await pickedHandle(host), onProgress: PROGRESS } }),
    result: { sha256: FILE_SHA256 },
    messages: [
      { channel: 1, message: { doneBytes: 0, totalBytes: FILE.length } },
      { channel: 1, message: { doneBytes: FILE.length, totalBytes: FILE.length } },
    ],
  },
  { command: "upload_read", options: PICK, call: async (host) => ({ args: { handle: await pickedHandle(host), offset: 7, length: 7 } }), result: new Uint8Array(FILE.subarray(7)) },
  { command: "upload_cancel", options: PICK, call: async (host) => ({ args: { handle: await pickedHandle(host) } }), result: null },
  { command: "upload_release", options: PICK, call: async (host) => ({ args: { handle: await pickedHandle(host) } }), result: null },
  { command: "preview_cache_begin", call: { args: { sizeBytes: 10, sha256: FILE_SHA256 } }, result: HEX32 },
  {
    command: "preview_cache_append",
    call: async (host) => {
      const begun = await run(host, "preview_cache_begin", { args: { sizeBytes: FILE.length, sha256: FILE_SHA256 } });
      return { body: FILE, headers: { "x-handle": begun.value as string, "x-offset": "0" } };
    },
    result: null,
  },
  { command: "preview_cache_finish", call: async (host) => ({ args: { handle: await previewEntry(host, false) } }), result: null },
  { command: "preview_cache_read", call: async (host) => ({ args: { handle: await previewEntry(host), offset: 0, length: 5 } }), result: new Uint8Array(FILE.subarray(0, 5)) },
  {
    command: "preview_cache_save",
    call: async (host) => ({ args: { handle: await previewEntry(host), defaultName: "notes.txt", filterName: "Text file", extensions: ["txt"] } }),
    result: "/home/user/Documents/Corvane AI/notes.txt",
  },
  { command: "preview_cache_release", call: async (host) => ({ args: { handle: await previewEntry(host) } }), result: null },
  { command: "sync_shortcuts", call: { args: { name: "Acme AI", pngB64: PNG.toString("base64url") } }, result: null },
  { command: "set_window_icon", call: { args: { pngB64: PNG.toString("base64url") } }, result: null },
];

describe("the fake host answers the host's whole command table", () => {
  it("has one row for each command of the real host's table, in its order", () => {
    const names = hostTableNames(HOST_SOURCES);
    expect(names).toHaveLength(42);
    expect([...HOST_COMMANDS]).toEqual(names);
    expect(ROWS.map((row) => row.command)).toEqual(names);
  });

  it.each(ROWS.map((row) => [row.command, row] as const))("%s", async (_name, row) => {
    const host = new FakeHost(row.options);
    const call = typeof row.call === "function" ? await row.call(host) : row.call;
    const answer = await run(host, row.command, call);
    const value = answer.value instanceof Uint8Array ? new Uint8Array(answer.value) : answer.value;
    expect(value).toEqual(row.result);
    expect(answer.messages).toEqual(row.messages ?? []);
  });
});

describe("what a test can make the fake host do", () => {
  it("fails a command with the value given until the failure is lifted, and leaves other commands alone", async () => {
    const host = new FakeHost({ connection: CONNECTION });
    host.fail("connection_load", "IO");
    expect(await host.answer(DOCUMENT, "connection_load")).toEqual({ ok: false, error: "IO", messages: [] });
    expect((await host.answer(DOCUMENT, "device_info")).ok).toBe(true);
    host.fail("connection_load", null);
    expect(await host.answer(DOCUMENT, "connection_load")).toEqual({ ok: true, value: CONNECTION, messages: [] });
  });

  it("answers a delayed command late without holding up the others", async () => {
    const host = new FakeHost();
    host.delay("app_info", 200);
    const order: string[] = [];
    await Promise.all([
      host.answer(DOCUMENT, "app_info").then(() => order.push("app_info")),
      host.answer(DOCUMENT, "device_info").then(() => order.push("device_info")),
    ]);
    expect(order).toEqual(["device_info", "app_info"]);
  });

  it("keeps what the host stores in files across a new document and forgets its handles", async () => {
    const host = new FakeHost({ ...PICK, setupState: newSetupRecord() });
    const handle = await pickedHandle(host);
    await run(host, "provision_mark_step", { args: { wizardStep: 3 } });
    await run(host, "session_set", { args: { key: "k", value: "v" } });
    const later = (command: string, args = {}) => host.answer("document-2", command, { args });
    expect(await later("upload_read", { handle, offset: 0, length: 1 })).toMatchObject({ ok: false, error: "NOT_ALLOWED" });
    expect(await later("session_get", { key: "k" })).toMatchObject({ value: "v" });
    expect(await later("provision_state_load")).toMatchObject({ value: { wizardStep: 3 } });
  });

  it.each([
    ["an unknown handle", { "x-handle": "0".repeat(32), "x-offset": "0" }],
    ["a gap before the piece", { "x-offset": "1" }],
    ["an offset that is not decimal", { "x-offset": "0x0" }],
    ["no offset", { "x-offset": undefined }],
  ])("refuses a preview piece with %s", async (_name, headers) => {
    const host = new FakeHost();
    const begun = await run(host, "preview_cache_begin", { args: { sizeBytes: FILE.length, sha256: FILE_SHA256 } });
    const sent = Object.fromEntries(
      Object.entries({ "x-handle": begun.value as string, ...headers }).filter(([, value]) => value !== undefined),
    ) as Record<string, string>;
    expect(await host.answer(DOCUMENT, "preview_cache_append", { body: FILE, headers: sent })).toMatchObject({ ok: false, error: "NOT_ALLOWED" });
  });

  it("refuses to finish a preview entry whose bytes do not match its fingerprint", async () => {
    const host = new FakeHost();
    const begun = await run(host, "preview_cache_begin", { args: { sizeBytes: FILE.length, sha256: "0".repeat(64) } });
    await run(host, "preview_cache_append", { body: FILE, headers: { "x-handle": begun.value as string, "x-offset": "0" } });
    expect(await host.answer(DOCUMENT, "preview_cache_finish", { args: { handle: begun.value } })).toMatchObject({ ok: false, error: "NOT_ALLOWED" });
  });
});
