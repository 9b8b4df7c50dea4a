import { describe, expect, it, vi } from "vitest";
import { AppError } from "../host/app-error";
import { DEFAULT_PREFERENCES } from "../preferences/preferences";
import { createServerSlot, type ServerClient } from "../server/server-client";
import { initialAppState } from "./app-state";
import { DEFAULT_BRANDING } from "./branding";
import { createScreenGenerations } from "./generation";
import { createIdleTimer } from "./idle-timer";
import { createSessionController } from "./session-controller";
import { createSignInFlow } from "./sign-in-flow";
import { createStore } from "./store";

const PROFILE = { id: "u1", username: "asha", displayName: "Asha", role: "user", domainId: null };
const ANSWER = {
  ok: true,
  session: { access_token: "at", refresh_token: "rt", expires_at: 1, expires_in: 600, token_type: "bearer" },
  profile: PROFILE,
  needsNotice: false,
  needsEula: false,
  mfa: { enrolled: false, required: false },
};

function setUp(answer: unknown) {
  const store = createStore(initialAppState(DEFAULT_BRANDING, DEFAULT_PREFERENCES));
  const generations = createScreenGenerations(store);
  const server = createServerSlot();
  const client = {
    connection: { backendUrl: "https://acme.example", publishableKey: "pk" },
    callFunction: vi.fn(async (_name: string, _body: unknown, read: (value: unknown) => unknown) => {
      if (answer instanceof AppError) throw answer;
      return read(answer);
    }),
    setSession: vi.fn(async () => {}),
    callProcedure: vi.fn(async () => ({ idleTimeoutMin: 30 })),
    onBroadcast: vi.fn(() => () => {}),
    logSessionEnd: vi.fn(async () => {}),
    signOut: vi.fn(async () => {}),
    disconnect: vi.fn(),
  };
  server.replace(client as unknown as ServerClient);
  const session = createSessionController({ store, generations, server, idle: createIdleTimer(window), sessionClear: async () => {} });
  const host = {
    deviceInfo: async () => ({ deviceId: "0123456789abcdef0123456789abcdef", devicePublicKey: "k", keyScope: "user" as const }),
    appInfo: async () => ({ version: "1.1.0", osVersion: "os", deviceName: "pc", installKind: "per_user_nsis" }),
    deviceSign: async () => "sig",
    sessionSet: async () => {},
    sessionGet: async () => null,
    connectionParse: async () => {
      throw new AppError("INVALID_CODE");
    },
    connectionSave: async () => {},
  };
  const flow = createSignInFlow(
    { store, generations, server, session, host, openClient: async () => client as unknown as ServerClient },
    { connect: async () => {}, refreshBranding: async () => {} },
  );
  store.set({ phase: "signin" });
  return { store, server, client, flow, session };
}

describe("after the password", () => {
  it.each([
    ["the second factor when the account has one", { mfa: { enrolled: true, required: true } }, null, "mfa"],
    ["the notice when it is not accepted", { needsNotice: true }, null, "notice"],
    ["the agreement for an administrator", { needsEula: true }, null, "notice"],
    ["the wizard when it waits for its administrator", { mfa: { enrolled: true, required: true } }, 4, "setup"],
    ["the application with the company's policy otherwise", {}, 3, "app"],
  ])("comes %s", async (_name, change, wizardStep, phase) => {
    const run = setUp({ ...ANSWER, ...change });
    if (wizardStep !== null) run.store.set({ setup: { step: wizardStep, tile: null, view: null } });
    await run.flow.signIn("Asha", "pw secret 1");
    expect(run.store.get()).toMatchObject({ phase, profile: PROFILE });
    if (phase === "app") expect(run.store.get().sessionSettings.idleTimeoutMin).toBe(30);
  });

  it.each([
    ["the second factor the account requires", { mfa: { enrolled: true, required: true } }, "mfa"],
    ["the agreement the new administrator has not accepted", { needsEula: true }, "notice"],
    ["the application otherwise", {}, "app"],
  ])("comes after the wizard that took the administrator back: %s", async (_name, change, phase) => {
    const run = setUp({ ...ANSWER, ...change });
    run.store.set({ setup: { step: 5, tile: null, view: null } });
    await run.flow.signIn("asha", "pw secret 1");
    expect(run.store.get().phase).toBe("setup");
    await run.flow.continueAfterSetup();
    expect(run.store.get()).toMatchObject({ phase, profile: PROFILE });
  });

  it("enters the application from the notice step with nothing left to accept", async () => {
    const run = setUp({ ...ANSWER, needsNotice: true, needsEula: true });
    await run.flow.signIn("Asha", "pw secret 1");
    expect(run.store.get()).toMatchObject({ phase: "notice", needsNotice: true, needsEula: true });
    await run.flow.enterApplication();
    expect(run.store.get()).toMatchObject({ phase: "app", profile: PROFILE, needsNotice: false, needsEula: false });
  });

  it("sends a PC the server does not know to the connection code, dropping the client", async () => {
    const run = setUp(new AppError("DEVICE_NOT_REGISTERED"));
    await run.flow.signIn("asha", "pw secret 1");
    expect(run.store.get()).toMatchObject({ phase: "first_start", firstStartTab: "signin" });
    expect(run.server.current()).toBeNull();
  });

  it("shows any other refusal on the sign-in screen", async () => {
    const run = setUp(new AppError("INVALID_CREDENTIALS"));
    await expect(run.flow.signIn("asha", "wrong one 1")).rejects.toMatchObject({ code: "INVALID_CREDENTIALS" });
    expect(run.store.get().phase).toBe("signin");
    expect(run.client.setSession).not.toHaveBeenCalled();
  });
});
