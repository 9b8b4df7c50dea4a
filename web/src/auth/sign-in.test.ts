import { describe, expect, it, vi } from "vitest";
import { AppError } from "../host/app-error";
import { createServerSlot, type ServerClient } from "../server/server-client";
import { connectThisPc, type ConnectPcDeps } from "./connect-pc";
import { watchForcedSignOut } from "./forced-sign-out";
import { restoreSavedSession } from "./session-restore";
import { signIn, SIGN_IN_TIME_KEY } from "./sign-in";

const NOW = Date.UTC(2026, 11, 31, 9, 0, 0);
const DEVICE = { deviceId: "0123456789abcdef0123456789abcdef", devicePublicKey: "A".repeat(43), keyScope: "user" as const };
const APP = { version: "1.1.0", osVersion: "Debian GNU/Linux 12", deviceName: "desk-7", installKind: "per_user_nsis" };
const CONNECTION = { backendUrl: "https://acme.example", publishableKey: "pk_1" };
const ANSWER = {
  ok: true,
  session: { access_token: "at", refresh_token: "rt", expires_at: 1, expires_in: 600, token_type: "bearer" },
  profile: { id: "u1", username: "asha", displayName: "Asha K", role: "user", domainId: "QA" },
  needsNotice: false,
  needsEula: false,
  mfa: { enrolled: true, required: true },
};
const PROFILE_ROW = {
  id: "u1", username: "asha", display_name: "Asha K", role: "admin", domain_id: null,
  notice_accepted_at: "2026-12-01T00:00:00Z", eula_accepted_at: null,
};

function fakeClient(answers: Partial<Record<string, unknown>> = {}) {
  const client = {
    connection: CONNECTION,
    callFunction: vi.fn(async (name: string, _body: unknown, read: (answer: unknown) => unknown) => {
      const answer = answers[name];
      if (answer instanceof AppError) throw answer;
      try {
        return read(answer);
      } catch {
        throw new AppError("BAD_RESPONSE");
      }
    }),
    getBranding: vi.fn(async () => ({})),
    setSession: vi.fn(async () => {}),
    currentUserId: vi.fn(async () => "u1"),
    secondFactorPassed: vi.fn(async () => true),
    callProcedure: vi.fn(async () => ({ sessionMaxHours: 12 })),
    readRow: vi.fn(async () => PROFILE_ROW),
    onBroadcast: vi.fn((_topic: string, _event: string, _on: (payload: unknown) => void) => () => {}),
    disconnect: vi.fn(),
  };
  return { client, server: client as unknown as ServerClient };
}

const signHost = () => ({
  deviceInfo: async () => DEVICE,
  appInfo: async () => APP,
  deviceSign: vi.fn(async (message: string) => `signed:${message.length}`),
  sessionSet: vi.fn(async () => {}),
  now: () => NOW,
});

describe("sign-in", () => {
  it("signs the lower-cased name, sends it as typed, keeps the session and the sign-in time", async () => {
    const { client, server } = fakeClient({ "sign-in": ANSWER });
    const host = signHost();
    const signedIn = await signIn(server, " Asha ", "pw secret 1", host);
    const [message] = host.deviceSign.mock.calls[0];
    expect(message).toMatch(new RegExp(`^CVA-LOGIN-1\nasha\n${DEVICE.deviceId}\n${NOW / 1000}\n[A-Za-z0-9_-]{22}$`));
    const [name, body] = client.callFunction.mock.calls[0];
    expect(name).toBe("sign-in");
    expect(body).toMatchObject({ username: "Asha", password: "pw secret 1", ts: NOW / 1000, deviceName: "desk-7", appVersion: "1.1.0" });
    expect((body as { nonce: string }).nonce).toBe(message.split("\n")[4]);
    expect(client.setSession).toHaveBeenCalledWith({ access_token: "at", refresh_token: "rt" });
    expect(host.sessionSet).toHaveBeenCalledWith(SIGN_IN_TIME_KEY, String(NOW / 1000));
    expect(signedIn).toMatchObject({ mfaRequired: true, signedInAt: NOW / 1000, profile: ANSWER.profile });
  });

  it.each([
    ["an empty user name", "  ", "pw", "BAD_REQUEST"],
    ["an empty password", "asha", "", "BAD_REQUEST"],
    ["a user name with a line break", "asha\nroot", "pw", "SIGNING_STRING"],
  ])("refuses %s before any request", async (_name, username, password, code) => {
    const { client, server } = fakeClient({ "sign-in": ANSWER });
    await expect(signIn(server, username, password, signHost())).rejects.toMatchObject({ code });
    expect(client.callFunction).not.toHaveBeenCalled();
  });

  it("turns an answer of the wrong shape into BAD_RESPONSE and keeps no session", async () => {
    const wrong = { ...ANSWER, profile: { ...ANSWER.profile, displayName: "" } };
    const { client, server } = fakeClient({ "sign-in": wrong });
    await expect(signIn(server, "asha", "pw", signHost())).rejects.toMatchObject({ code: "BAD_RESPONSE" });
    expect(client.setSession).not.toHaveBeenCalled();
  });
});

describe("connecting this PC", () => {
  function connectDeps(server: ServerClient, parse: ConnectPcDeps["connectionParse"]) {
    const slot = createServerSlot();
    const deps: ConnectPcDeps = {
      connectionParse: parse,
      deviceInfo: async () => DEVICE,
      appInfo: async () => APP,
      deviceSign: async () => "sig",
      connectionSave: vi.fn(async () => {}),
      server: slot,
      openClient: async () => server,
      now: () => NOW,
    };
    return { slot, deps, steps: [] as string[] };
  }
  const secret = Buffer.alloc(32, 1).toString("base64url");

  it("registers with a proof and saves the connection once the server took the PC", async () => {
    const { client, server } = fakeClient({ "register-device": { ok: true, deviceId: DEVICE.deviceId } });
    const { slot, deps, steps } = connectDeps(server, async () => ({ ...CONNECTION, secret }));
    expect(await connectThisPc(" CVAC1-x ", deps, (step, status) => steps.push(`${step}:${status}`))).toEqual(CONNECTION);
    expect(steps).toEqual(["check:active", "check:done", "reach:active", "reach:done", "register:active", "register:done"]);
    expect(client.callFunction.mock.calls[0][1]).toMatchObject({ deviceId: DEVICE.deviceId, ts: NOW / 1000, signature: "sig" });
    expect(deps.connectionSave).toHaveBeenCalledWith(CONNECTION);
    expect(slot.current()).toBe(server);
  });

  it("shows any failure of the code as an invalid code, and drops the client after a refused registration", async () => {
    const { server } = fakeClient({ "register-device": new AppError("CONNECTION_CODE_INVALID") });
    const bad = connectDeps(server, async () => {
      throw new AppError("NOT_ALLOWED");
    });
    await expect(connectThisPc("CVAC1-x", bad.deps, (s, status) => bad.steps.push(`${s}:${status}`))).rejects.toMatchObject({
      code: "INVALID_CODE",
    });
    expect(bad.steps).toEqual(["check:active", "check:failed"]);

    const refused = connectDeps(server, async () => ({ ...CONNECTION, secret }));
    await expect(connectThisPc("CVAC1-x", refused.deps)).rejects.toMatchObject({ code: "CONNECTION_CODE_INVALID" });
    expect(refused.slot.current()).toBeNull();
    expect(refused.deps.connectionSave).not.toHaveBeenCalled();
  });
});

describe("restoring the saved session", () => {
  const restore = (stored: string | null, change: Partial<ServerClient> = {}) => {
    const { client, server } = fakeClient();
    Object.assign(client, change);
    return restoreSavedSession(server, { sessionGet: async () => stored, now: () => NOW });
  };

  it("continues a session from within the maximum length with the profile the server keeps", async () => {
    expect(await restore(String(NOW / 1000 - 11 * 3_600))).toEqual({
      profile: { id: "u1", username: "asha", displayName: "Asha K", role: "admin", domainId: null },
      needsNotice: false,
      needsEula: true,
      sessionSettings: expect.objectContaining({ sessionMaxHours: 12 }),
      signedInAt: NOW / 1000 - 11 * 3_600,
    });
  });

  it.each([
    ["a sign-in 12 hours ago", String(NOW / 1000 - 12 * 3_600), {}],
    ["no sign-in time", null, {}],
    ["a sign-in time that is not a number", "soon", {}],
    ["no session", String(NOW / 1000), { currentUserId: async () => null }],
    ["a second factor not passed", String(NOW / 1000), { secondFactorPassed: async () => false }],
  ])("does not restore with %s", async (_name, stored, change) => {
    expect(await restore(stored, change)).toBeNull();
  });
});

describe("the forced sign-out", () => {
  it("listens for the user and the PC, tells a released PC apart and ignores a reason of 201 characters", () => {
    const { client, server } = fakeClient();
    const forced: string[] = [];
    watchForcedSignOut(server, { userId: "u1", deviceId: DEVICE.deviceId }, (reason) => forced.push(reason));
    expect(client.onBroadcast.mock.calls.map(([topic, event]) => `${topic} ${event}`)).toEqual([
      "user:u1 force_logout",
      `device:${DEVICE.deviceId} force_logout`,
    ]);
    const deliver = client.onBroadcast.mock.calls[0][2];
    for (const payload of [{ reason: "x".repeat(201) }, {}, null, { reason: "" }]) deliver(payload);
    expect(forced).toEqual([]);
    for (const reason of ["released", "admin", "x".repeat(200)]) deliver({ reason });
    expect(forced).toEqual(["released", "other", "other"]);
  });
});
