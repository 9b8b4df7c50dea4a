import { describe, expect, it } from "vitest";
import { asSent, installFakeIpc, type FakeIpc } from "../../tests/fake-ipc";
import * as host from "./commands";
import * as shell from "./shell";

const HANDLE = "0123456789abcdef0123456789abcdef";
const channel = { __cvaChannel: expect.any(Number) };
const noop = () => {};

interface Row {
  call: () => Promise<unknown>;
  command: string;
  sent?: Record<string, unknown>;
  answer?: unknown;
}

const ROWS: Row[] = [
  { call: host.appInfo, command: "app_info", answer: { version: "1.1.0", osVersion: "x", deviceName: "pc", installKind: "per_user_nsis" } },
  { call: host.deviceInfo, command: "device_info", answer: { deviceId: "a", devicePublicKey: "b", keyScope: "user" } },
  { call: () => host.deviceSign("CVA-LOGIN-1\nx"), command: "device_sign", sent: { message: "CVA-LOGIN-1\nx" }, answer: "sig" },
  { call: () => host.connectionParse("CVAC1-x"), command: "connection_parse", sent: { code: "CVAC1-x" }, answer: { backendUrl: "https://a", publishableKey: "k", secret: "s" } },
  {
    call: () => host.connectionSave({ backendUrl: "https://a", publishableKey: "k", secret: "s" } as host.Connection),
    command: "connection_save",
    sent: { backendUrl: "https://a", publishableKey: "k" },
  },
  { call: host.connectionLoad, command: "connection_load" },
  { call: host.connectionClear, command: "connection_clear" },
  { call: host.connectionCodeFile, command: "connection_code_file" },
  { call: host.provisionStateLoad, command: "provision_state_load" },
  { call: host.provisionSetupSecret, command: "provision_setup_secret", answer: "secret" },
  { call: () => host.provisionMarkStep(3), command: "provision_mark_step", sent: { wizardStep: 3 } },
  {
    call: () => host.provisionMarkStep(4, { adminUsername: "admin.one" }),
    command: "provision_mark_step",
    sent: { wizardStep: 4, adminUsername: "admin.one" },
  },
  { call: host.provisionForgetSupabaseAccess, command: "provision_forget_supabase_access" },
  { call: host.provisionClear, command: "provision_clear" },
  { call: host.provisionOauthBegin, command: "provision_oauth_begin", answer: { organizations: [] } },
  { call: host.provisionOauthCancel, command: "provision_oauth_cancel" },
  { call: () => host.provisionUseAccessToken("sbp_1"), command: "provision_use_access_token", sent: { token: "sbp_1" }, answer: { organizations: [{ slug: "o", name: "O" }] } },
  { call: host.provisionListProjects, command: "provision_list_projects", answer: [] },
  {
    call: () => host.provisionRun({ kind: "self_hosted", serverUrl: "https://s" }, noop),
    command: "provision_run",
    sent: { target: { kind: "self_hosted", serverUrl: "https://s" }, onProgress: channel },
    answer: { backendUrl: "https://a", publishableKey: "k" },
  },
  { call: () => host.provisionUpdateServer(), command: "provision_update_server", sent: { onProgress: channel }, answer: { serverVersion: "2.0.0" } },
  {
    call: () => host.provisionUpdateServer({ serviceKey: "svc" }, noop),
    command: "provision_update_server",
    sent: { onProgress: channel, serviceKey: "svc" },
    answer: { serverVersion: "2.0.0" },
  },
  { call: () => host.openGuide("setup"), command: "open_guide", sent: { guide: "setup" } },
  { call: () => host.openProviderSite("aws"), command: "open_provider_site", sent: { provider: "aws" } },
  { call: host.updateCheck, command: "update_check" },
  { call: () => host.updateInstall("1.2.0"), command: "update_install", sent: { version: "1.2.0" } },
  { call: () => host.sessionGet("k"), command: "session_get", sent: { key: "k" } },
  { call: () => host.sessionSet("k", "v"), command: "session_set", sent: { key: "k", value: "v" } },
  { call: () => host.sessionRemove("k"), command: "session_remove", sent: { key: "k" } },
  { call: host.sessionClear, command: "session_clear" },
  {
    call: () => host.saveFile("a.pdf", "QUJD", "PDF document", ["pdf"]),
    command: "save_file",
    sent: { defaultName: "a.pdf", bytesB64: "QUJD", filterName: "PDF document", extensions: ["pdf"] },
  },
  { call: () => host.showInFolder("/tmp/a.pdf"), command: "show_in_folder", sent: { path: "/tmp/a.pdf" } },
  { call: () => host.uploadPick(["pdf", "png"]), command: "upload_pick", sent: { extensions: ["pdf", "png"] } },
  { call: () => host.uploadHash(HANDLE, noop), command: "upload_hash", sent: { handle: HANDLE, onProgress: channel }, answer: { sha256: "ab" } },
  { call: () => host.uploadRead(HANDLE, 8, 4), command: "upload_read", sent: { handle: HANDLE, offset: 8, length: 4 }, answer: [1, 2, 3, 4] },
  { call: () => host.uploadCancel(HANDLE), command: "upload_cancel", sent: { handle: HANDLE } },
  { call: () => host.uploadRelease(HANDLE), command: "upload_release", sent: { handle: HANDLE } },
  { call: () => host.previewCacheBegin(10, "ff"), command: "preview_cache_begin", sent: { sizeBytes: 10, sha256: "ff" }, answer: HANDLE },
  { call: () => host.previewCacheFinish(HANDLE), command: "preview_cache_finish", sent: { handle: HANDLE } },
  { call: () => host.previewCacheRead(HANDLE, 0, 2), command: "preview_cache_read", sent: { handle: HANDLE, offset: 0, length: 2 }, answer: new ArrayBuffer(2) },
  {
    call: () => host.previewCacheSave(HANDLE, "a.docx", "Word document", ["docx"]),
    command: "preview_cache_save",
    sent: { handle: HANDLE, defaultName: "a.docx", filterName: "Word document", extensions: ["docx"] },
  },
  { call: () => host.previewCacheRelease(HANDLE), command: "preview_cache_release", sent: { handle: HANDLE } },
  { call: () => host.syncShortcuts("Acme AI", "iVBO"), command: "sync_shortcuts", sent: { name: "Acme AI", pngB64: "iVBO" } },
  { call: () => host.setWindowIcon("iVBO"), command: "set_window_icon", sent: { pngB64: "iVBO" } },
  { call: () => shell.setWindowTitle("Acme AI"), command: "plugin:window|set_title", sent: { title: "Acme AI" } },
  { call: () => shell.listenShellEvent("theme", noop), command: "plugin:event|listen", sent: { event: "theme", handler: channel }, answer: 7 },
  { call: shell.notificationPermissionGranted, command: "plugin:notification|is_permission_granted", answer: true },
  { call: shell.requestNotificationPermission, command: "plugin:notification|request_permission", answer: "granted" },
  { call: () => shell.notify("Hello", "Body"), command: "plugin:notification|notify", sent: { title: "Hello", body: "Body" } },
];

describe("host command wrappers", () => {
  it.each(ROWS.map((row) => [row.command, row]))("%s sends exactly its argument keys", async (_name, row) => {
    const ipc = installFakeIpc(() => row.answer ?? null);
    await row.call();
    expect(ipc.calls).toHaveLength(1);
    const [call] = ipc.calls;
    expect(call!.command).toBe(row.command);
    if (row.sent === undefined) {
      expect(call!.argCount).toBe(1);
    } else {
      expect(Object.keys(call!.payload as object).sort()).toEqual(Object.keys(row.sent).sort());
      expect(asSent(call!.payload)).toEqual(row.sent);
      expect(call!.argCount).toBe(2);
    }
  });

  it("sends preview bytes as the raw body with text headers", async () => {
    const ipc = installFakeIpc();
    const bytes = new Uint8Array([9, 8, 7]);
    await host.previewCacheAppend(HANDLE, 8_388_608, bytes);
    const [call] = ipc.calls;
    expect(call!.command).toBe("preview_cache_append");
    expect(call!.payload).toBe(bytes);
    expect(call!.options).toStrictEqual({ headers: { "x-handle": HANDLE, "x-offset": "8388608" } });
  });

  it("hands progress to the caller in order, and a throwing handler leaves the result intact", async () => {
    const seen: unknown[] = [];
    const ipc: FakeIpc = installFakeIpc((_command, payload) => {
      const id = (asSent(payload) as { onProgress: { __cvaChannel: number } }).onProgress.__cvaChannel;
      ipc.deliver(id, { doneBytes: 0, totalBytes: 2 });
      ipc.deliver(id, { doneBytes: 2, totalBytes: 2 });
      return { sha256: "c0ffee" };
    });
    const sha = await host.uploadHash(HANDLE, (message) => {
      seen.push(message);
      throw new Error("handler fault");
    });
    expect(sha).toBe("c0ffee");
    expect(seen).toEqual([
      { doneBytes: 0, totalBytes: 2 },
      { doneBytes: 2, totalBytes: 2 },
    ]);
  });

  it.each([
    ["upload_hash", () => host.uploadHash(HANDLE, noop), { sha256: "ab" }],
    ["provision_run", () => host.provisionRun({ kind: "self_hosted" }, noop), { backendUrl: "https://a", publishableKey: "k" }],
    ["provision_update_server", () => host.provisionUpdateServer(), { serverVersion: "2.0.0" }],
  ])("closes the progress channel of %s once the call has settled", async (_name, call, answer) => {
    let fail = false;
    const ipc = installFakeIpc(() => {
      if (fail) throw "IO";
      return answer;
    });
    await call();
    fail = true;
    await expect(call()).rejects.toMatchObject({ code: "IO" });
    expect(ipc.calls).toHaveLength(2);
    expect(ipc.openChannels()).toEqual([]);
  });

  it("keeps a shell event's channel until it stops listening, and drops it when listening fails", async () => {
    let listenAnswer: unknown = 7;
    const ipc = installFakeIpc((command) => (command === "plugin:event|listen" ? listenAnswer : null));
    const seen: unknown[] = [];
    const stop = await shell.listenShellEvent("theme", (payload) => seen.push(payload));
    const [id] = ipc.openChannels();
    ipc.deliver(id!, "dark");
    await stop();
    ipc.deliver(id!, "light");
    expect(seen).toEqual(["dark"]);
    listenAnswer = "not an id";
    await expect(shell.listenShellEvent("theme", noop)).rejects.toMatchObject({ code: "INTERNAL" });
    expect(ipc.openChannels()).toEqual([]);
  });

  it.each([
    ["device_info without a known key scope", () => host.deviceInfo(), { deviceId: "a", devicePublicKey: "b", keyScope: "both" }],
    ["connection_load with a missing key", () => host.connectionLoad(), { backendUrl: "https://a" }],
    ["upload_hash without sha256", () => host.uploadHash(HANDLE, noop), {}],
    ["session_get with a number", () => host.sessionGet("k"), 5],
  ])("turns a malformed answer into INTERNAL: %s", async (_name, call, answer) => {
    installFakeIpc(() => answer);
    await expect(call()).rejects.toMatchObject({ name: "AppError", code: "INTERNAL" });
  });
});
