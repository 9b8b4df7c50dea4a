import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Connection } from "../host/commands";
import { DEFAULT_PREFERENCES } from "../preferences/preferences";
import type { BrandingAnswer } from "../server/branding-answer";
import { createServerSlot, type ServerClient } from "../server/server-client";
import { initialAppState } from "./app-state";
import { BRANDING_KEY, DEFAULT_BRANDING, readCachedBranding, writeCachedBranding } from "./branding";
import { BRANDING_REFRESH_MS } from "./branding-refresh";
import { createConnector, type EnterRestored } from "./connect";
import { createScreenGenerations } from "./generation";
import { createStore } from "./store";

const CONNECTION: Connection = { backendUrl: "https://acme.example", publishableKey: "pk" };
const COMPANY_LOGO = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAA";
const APP_LOGO = "data:image/png;base64,iVBORw0KGgoAPPLOGO";
const ANSWER: BrandingAnswer = {
  companyName: "Acme Pharma",
  appDisplayName: "Acme AI",
  logoUrl: "https://acme.example/storage/v1/object/public/branding/logo-v2.png",
  logoVersion: 2,
  serverTime: 1_800_000_000,
  serverVersion: "1.1.0",
  approvedVersion: null,
};

/** `value` after `ms` of the fake clock; at once for 0. */
const after = <T>(ms: number, value: T) =>
  ms === 0 ? Promise.resolve(value) : new Promise<T>((resolve) => setTimeout(() => resolve(value), ms));

function scenario(options: { brandingMs?: number; answer?: Partial<BrandingAnswer>; logo?: string | null; restoreMs?: number } = {}) {
  const store = createStore(initialAppState(DEFAULT_BRANDING, DEFAULT_PREFERENCES));
  const generations = createScreenGenerations(store);
  const server = createServerSlot();
  const client = {
    connection: CONNECTION,
    getBranding: vi.fn(() => after(options.brandingMs ?? 0, { ...ANSWER, ...options.answer })),
    downloadLogo: vi.fn(async () => (options.logo === undefined ? COMPANY_LOGO : options.logo)),
    onBroadcast: vi.fn(() => () => {}),
    disconnect: vi.fn(),
  } satisfies Partial<ServerClient>;
  const enterRestored = vi.fn<EnterRestored>();
  const shell = {
    setWindowTitle: vi.fn(async () => {}),
    setWindowIcon: vi.fn(async () => {}),
    syncShortcuts: vi.fn(async () => {}),
    appLogo: vi.fn(async () => APP_LOGO),
  };
  const updates = {
    appInfo: vi.fn(async () => ({ version: "1.1.0", osVersion: "x", deviceName: "pc", installKind: "per_user_nsis" })),
    updateCheck: vi.fn(async () => ({ version: "1.2.0", notes: "", serverVersion: null })),
    updateInstall: vi.fn(async () => {}),
  };
  const openClient = vi.fn(async () => client as unknown as ServerClient);
  const connector = createConnector({
    store,
    server,
    openClient,
    shell,
    updates,
    restoreSession: () =>
      options.restoreMs === undefined ? Promise.resolve(null) : after(options.restoreMs, enterRestored),
  });
  const connect = (restoreSession = true) => connector.connect(CONNECTION, { restoreSession, ticket: generations.begin() });
  return { store, server, client, shell, updates, openClient, enterRestored, connector, connect };
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("connect", () => {
  it("shows the sign-in screen after 1,500 ms when the server is slow, and drops the late answers", async () => {
    const run = scenario({ brandingMs: 3_000, restoreMs: 3_000 });
    const done = run.connect();
    await vi.advanceTimersByTimeAsync(1_499);
    expect(run.store.get().phase).toBe("splash");
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(run.store.get().phase).toBe("signin");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(run.store.get().branding).toEqual(DEFAULT_BRANDING);
    expect(localStorage.getItem(BRANDING_KEY)).toBeNull();
    expect(run.shell.setWindowTitle).not.toHaveBeenCalled();
    expect(run.enterRestored).not.toHaveBeenCalled();
  });

  it("shows the server's branding on the window and continues a session restored in time", async () => {
    const run = scenario({ brandingMs: 400, restoreMs: 1_200 });
    const done = run.connect();
    await vi.advanceTimersByTimeAsync(1_200);
    await done;
    expect(run.store.get().branding).toMatchObject({ appDisplayName: "Acme AI", logoDataUrl: COMPANY_LOGO, logoVersion: 2 });
    expect(readCachedBranding()?.companyName).toBe("Acme Pharma");
    expect(run.shell.setWindowTitle).toHaveBeenCalledWith("Acme AI");
    expect(run.shell.setWindowIcon).toHaveBeenCalledWith("iVBORw0KGgoAAAANSUhEUgAA");
    expect(run.shell.syncShortcuts).toHaveBeenCalledWith("Acme AI", "iVBORw0KGgoAAAANSUhEUgAA");
    expect(run.enterRestored).toHaveBeenCalledTimes(1);
    expect(run.store.get().phase).toBe("splash");
  });

  it("keeps the client of an unchanged connection and refreshes every 12 hours", async () => {
    const run = scenario();
    await run.connect(false);
    await run.connect(false);
    expect(run.openClient).toHaveBeenCalledTimes(1);
    expect(run.client.getBranding).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(BRANDING_REFRESH_MS);
    expect(run.client.getBranding).toHaveBeenCalledTimes(3);
  });
});

describe("branding refresh", () => {
  it("uses the cached logo of the same version without downloading it", async () => {
    writeCachedBranding({ ...DEFAULT_BRANDING, logoDataUrl: COMPANY_LOGO, logoVersion: 2 });
    const run = scenario();
    await run.connect(false);
    expect(run.client.downloadLogo).not.toHaveBeenCalled();
    expect(run.store.get().branding.logoDataUrl).toBe(COMPANY_LOGO);
  });

  it("keeps the cached logo with its version when a new logo is not a usable PNG", async () => {
    const cachedLogo = "data:image/png;base64,iVBORw0KGgoOLD";
    writeCachedBranding({ ...DEFAULT_BRANDING, logoDataUrl: cachedLogo, logoVersion: 1 });
    const run = scenario({ logo: null });
    await run.connect(false);
    expect(run.store.get().branding).toMatchObject({ appDisplayName: "Acme AI", logoDataUrl: cachedLogo, logoVersion: 1 });
    expect(run.shell.setWindowIcon).toHaveBeenCalledWith("iVBORw0KGgoOLD");
  });

  it("changes neither icon nor shortcuts without a logo to show, and uses the application's own logo when the company has none", async () => {
    const unavailable = scenario({ logo: null });
    await unavailable.connect(false);
    expect(unavailable.shell.setWindowTitle).toHaveBeenCalledWith("Acme AI");
    expect(unavailable.shell.setWindowIcon).not.toHaveBeenCalled();
    expect(unavailable.shell.syncShortcuts).not.toHaveBeenCalled();

    const noCompanyLogo = scenario({ answer: { logoUrl: null, logoVersion: 0 } });
    await noCompanyLogo.connect(false);
    expect(noCompanyLogo.store.get().branding.logoDataUrl).toBeNull();
    expect(noCompanyLogo.shell.syncShortcuts).toHaveBeenCalledWith("Acme AI", "iVBORw0KGgoAPPLOGO");
  });

  it("refreshes when the server broadcasts a change", async () => {
    const run = scenario();
    await run.connect(false);
    run.connector.followBrandingChanges();
    expect(run.client.onBroadcast).toHaveBeenCalledWith("tenant:branding", "branding_changed", expect.any(Function));
    const [, , onChange] = run.client.onBroadcast.mock.calls[0] as unknown as [string, string, () => void];
    run.client.getBranding.mockResolvedValueOnce({ ...ANSWER, appDisplayName: "Acme Assistant" });
    onChange();
    await vi.advanceTimersByTimeAsync(0);
    expect(run.store.get().branding.appDisplayName).toBe("Acme Assistant");
  });
});

describe("update flow", () => {
  it.each([
    ["the same version", { approvedVersion: "1.1.0" }, {}],
    ["an older version", { approvedVersion: "1.0.9" }, {}],
    ["no approved version", { approvedVersion: null }, {}],
    ["a feed that offers another version", { approvedVersion: "1.3.0" }, {}],
    ["an installation of another kind", { approvedVersion: "1.2.0" }, { installKind: "msi" }],
  ])("installs nothing for %s", async (_name, answer, info) => {
    const run = scenario({ answer });
    run.updates.appInfo.mockResolvedValue({ version: "1.1.0", osVersion: "x", deviceName: "pc", installKind: "per_user_nsis", ...info });
    await run.connect(false);
    expect(run.updates.updateInstall).not.toHaveBeenCalled();
    expect(run.store.get()).toMatchObject({ phase: "signin", updatingTo: null });
  });

  it("installs the approved newer version and stops start-up; a failed installation goes on to sign-in", async () => {
    const run = scenario({ answer: { approvedVersion: "1.2.0" } });
    await run.connect(false);
    expect(run.updates.updateInstall).toHaveBeenCalledWith("1.2.0");
    expect(run.store.get()).toMatchObject({ phase: "splash", updatingTo: "1.2.0" });

    const failing = scenario({ answer: { approvedVersion: "1.2.0" } });
    failing.updates.updateInstall.mockRejectedValue(new Error("installer"));
    await failing.connect(false);
    expect(failing.store.get()).toMatchObject({ phase: "signin", updatingTo: null });
  });
});
