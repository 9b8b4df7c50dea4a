import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_SESSION_SETTINGS } from "../auth/session-settings";
import { AppError } from "../host/app-error";
import { DEFAULT_PREFERENCES } from "../preferences/preferences";
import { createServerSlot, type ServerClient } from "../server/server-client";
import { initialAppState } from "./app-state";
import { DEFAULT_BRANDING } from "./branding";
import { createScreenGenerations } from "./generation";
import { createIdleTimer } from "./idle-timer";
import { IDLE_SIGN_OUT_MESSAGE, MAX_SESSION_SIGN_OUT_MESSAGE, createSessionController } from "./session-controller";
import { createStore } from "./store";

const MINUTE = 60_000;
const NOW = Date.UTC(2026, 11, 31, 9, 0, 0);
const PROFILE = { id: "u1", username: "asha", displayName: "Asha", role: "user", domainId: null };

function setUp(sessionClear = vi.fn(async () => {}), startSignedInWork?: () => () => void) {
  const store = createStore(initialAppState(DEFAULT_BRANDING, DEFAULT_PREFERENCES));
  const generations = createScreenGenerations(store);
  const server = createServerSlot();
  const client = {
    connection: { backendUrl: "https://acme.example", publishableKey: "pk" },
    logSessionEnd: vi.fn(async () => {}),
    signOut: vi.fn(async () => {}),
    disconnect: vi.fn(),
  } satisfies Partial<ServerClient>;
  server.replace(client as unknown as ServerClient);
  const idle = createIdleTimer(window);
  const session = createSessionController({ store, generations, server, idle, sessionClear, startSignedInWork });
  const enter = (settings = {}, signedInAt: number | null = NOW / 1000) =>
    session.enterApplication({ profile: PROFILE, sessionSettings: { ...DEFAULT_SESSION_SETTINGS, ...settings }, signedInAt });
  return { store, generations, client, idle, session, sessionClear, enter };
}

async function advance(ms: number) {
  await vi.advanceTimersByTimeAsync(ms);
}

describe("the session controller", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  it("enters the application on the home screen and signs out after the idle time, recording a time-out", async () => {
    const run = setUp();
    run.store.set({ signInMessage: "old", route: "chat" });
    run.enter();
    expect([run.store.get().phase, run.store.get().route, run.store.get().signInMessage]).toEqual(["app", "home", null]);
    await advance(15 * MINUTE - 1);
    expect(run.store.get().phase).toBe("app");
    await advance(1);
    expect(run.store.get()).toMatchObject({ phase: "signin", signInMessage: IDLE_SIGN_OUT_MESSAGE, profile: null });
    expect(run.client.logSessionEnd).toHaveBeenCalledWith("timeout");
    expect(run.client.signOut).toHaveBeenCalledTimes(1);
    expect(run.sessionClear).toHaveBeenCalledTimes(1);
  });

  it("restarts the idle time on activity and does not run it while work holds it", async () => {
    const run = setUp();
    run.enter({ idleTimeoutMin: 10 });
    await advance(9 * MINUTE);
    window.dispatchEvent(new Event("keydown"));
    await advance(9 * MINUTE);
    const release = run.idle.hold();
    const second = run.idle.hold();
    await advance(60 * MINUTE);
    release();
    await advance(60 * MINUTE);
    expect(run.store.get().phase).toBe("app");
    second();
    await advance(10 * MINUTE);
    expect(run.store.get().signInMessage).toBe(IDLE_SIGN_OUT_MESSAGE);
  });

  it("signs out when the session reaches its maximum length counted from the sign-in", async () => {
    const run = setUp();
    run.enter({ idleTimeoutMin: 1_440, sessionMaxHours: 12 }, NOW / 1000 - 11.5 * 3_600);
    await advance(30 * MINUTE - 1);
    expect(run.store.get().phase).toBe("app");
    await advance(1);
    expect(run.store.get().signInMessage).toBe(MAX_SESSION_SIGN_OUT_MESSAGE);
  });

  it("starts the signed-in work once per entry and stops it at sign-out", async () => {
    const stop = vi.fn();
    const start = vi.fn(() => stop);
    const run = setUp(undefined, start);
    run.enter();
    run.enter();
    expect(start).toHaveBeenCalledTimes(2);
    expect(stop).toHaveBeenCalledTimes(1);
    await run.session.signOut({ message: null });
    expect(stop).toHaveBeenCalledTimes(2);
  });

  it("runs one sign-out at a time: a second request waits for the first", async () => {
    let finishClear: () => void = () => {};
    const run = setUp(vi.fn(() => new Promise<void>((resolve) => (finishClear = resolve))));
    const stopped = vi.fn();
    run.enter();
    run.session.whileSignedIn(stopped);
    const first = run.session.signOut({ message: "Bye", event: "logout" });
    const second = run.session.signOut({ message: "Other" });
    await advance(0);
    expect(run.store.get().phase).toBe("signing_out");
    expect(stopped).toHaveBeenCalledTimes(1);
    finishClear();
    await Promise.all([first, second]);
    expect(run.sessionClear).toHaveBeenCalledTimes(1);
    expect(run.client.logSessionEnd).toHaveBeenCalledWith("logout");
    expect(run.store.get().signInMessage).toBe("Bye");
  });

  it("shows the sign-in screen even when recording the end hangs and the session store fails", async () => {
    const run = setUp(vi.fn(async () => Promise.reject(new AppError("IO"))));
    vi.mocked(run.client.logSessionEnd).mockReturnValue(new Promise(() => {}));
    vi.mocked(run.client.signOut).mockRejectedValue(new AppError("SERVER_UNREACHABLE"));
    run.enter();
    const done = run.session.signOut({ message: "Bye", event: "logout" });
    await advance(3_000);
    await done;
    expect(run.store.get()).toMatchObject({ phase: "signin", signInMessage: "Bye" });
  });

  it("lets no flow that began before the sign-out change the screen afterwards", async () => {
    const run = setUp();
    const startUp = run.generations.begin();
    run.enter();
    await run.session.signOut({ message: null });
    startUp.set({ phase: "app" });
    expect(run.store.get().phase).toBe("signin");
  });
});
