import { describe, expect, it, vi } from "vitest";
import { AppError } from "../host/app-error";
import { CONNECTION_CODE_MESSAGE } from "../host/error-codes";
import type { Connection, SetupStateView } from "../host/commands";
import { DEFAULT_PREFERENCES } from "../preferences/preferences";
import type { ServerClient } from "../server/server-client";
import { resumedSetup } from "../setup/resume";
import { initialAppState } from "./app-state";
import { DEFAULT_BRANDING } from "./branding";
import { createScreenGenerations } from "./generation";
import { createStartUp, type StartUpFeatures, type StartUpHost } from "./startup";
import { createStore } from "./store";

const SAVED: Connection = { backendUrl: "https://acme.example", publishableKey: "pk_1" };
const FROM_CODE: Connection = { backendUrl: "https://code.example", publishableKey: "pk_2" };

function setupView(wizardStep: number): SetupStateView {
  return { v: 1, wizardStep, provider: null, backendUrl: null, publishableKey: null };
}

const openServer = vi.fn(async (): Promise<ServerClient> => {
  throw new AppError("SERVER_UNREACHABLE");
});

function scenario(host: Partial<StartUpHost>, features: Partial<StartUpFeatures> = {}) {
  const store = createStore(initialAppState(DEFAULT_BRANDING, DEFAULT_PREFERENCES));
  const calls = {
    connectionLoad: vi.fn(host.connectionLoad ?? (async () => null)),
    provisionStateLoad: vi.fn(host.provisionStateLoad ?? (async () => null)),
    connectionCodeFile: vi.fn(host.connectionCodeFile ?? (async () => null)),
    connect: vi.fn(features.connect ?? (async () => {})),
    connectThisPc: vi.fn(features.connectThisPc ?? (async () => FROM_CODE)),
    resumeSetup: vi.fn<StartUpFeatures["resumeSetup"]>(async (view, ticket) => {
      ticket.set({ phase: "setup", setup: await resumedSetup(view, openServer) });
    }),
  };
  const generations = createScreenGenerations(store);
  const startUp = createStartUp(generations, calls, calls);
  const settled = async () => {
    startUp.runOnce();
    await vi.waitFor(() => {
      const state = store.get();
      if (state.phase === "splash" && calls.connect.mock.calls.length === 0) throw new Error("still starting");
    });
    return store.get();
  };
  return { store, calls, startUp, settled, generations };
}

describe("start-up", () => {
  it("connects with session restore when a connection is saved", async () => {
    const run = scenario({ connectionLoad: async () => SAVED });
    await run.settled();
    expect(run.calls.connect).toHaveBeenCalledWith(SAVED, expect.objectContaining({ restoreSession: true }));
    expect(run.calls.provisionStateLoad).not.toHaveBeenCalled();
  });

  it.each([
    [3, 3],
    [5, 5],
    [7, 1],
  ])("resumes the wizard stored at step %i on step %i", async (stored, step) => {
    const run = scenario({ provisionStateLoad: async () => setupView(stored) });
    const state = await run.settled();
    expect(state.phase).toBe("setup");
    expect(state.setup?.step).toBe(step);
    expect(run.calls.connectionCodeFile).not.toHaveBeenCalled();
  });

  it("opens the first-start screen on the tab setup when nothing is there, also when the wizard state fails", async () => {
    const run = scenario({ provisionStateLoad: async () => Promise.reject(new AppError("IO")) });
    const state = await run.settled();
    expect([state.phase, state.firstStartTab, state.firstStartMessage]).toEqual(["first_start", "setup", null]);
  });

  it("shows an unusable code file on the tab signin with its reason", async () => {
    const run = scenario({ connectionCodeFile: async () => Promise.reject(new AppError("INVALID_CODE")) });
    const state = await run.settled();
    expect([state.phase, state.firstStartTab, state.firstStartMessage]).toEqual([
      "first_start",
      "signin",
      CONNECTION_CODE_MESSAGE,
    ]);
  });

  it("connects this PC with the code file and then connects without session restore", async () => {
    const run = scenario({ connectionCodeFile: async () => "CVAC1-abc" });
    await run.settled();
    expect(run.calls.connectThisPc).toHaveBeenCalledWith("CVAC1-abc");
    expect(run.calls.connect).toHaveBeenCalledWith(FROM_CODE, expect.objectContaining({ restoreSession: false }));
  });

  it("shows a failed connection with the code file on the tab signin", async () => {
    const run = scenario(
      { connectionCodeFile: async () => "CVAC1-abc" },
      { connectThisPc: async () => Promise.reject(new AppError("SERVER_UNREACHABLE")) },
    );
    const state = await run.settled();
    expect([state.firstStartTab, state.firstStartMessage]).toEqual(["signin", new AppError("SERVER_UNREACHABLE").message]);
    expect(run.calls.connect).not.toHaveBeenCalled();
  });

  it("falls back to the first-start screen when start-up throws, and runs only once", async () => {
    const run = scenario({ connectionLoad: async () => Promise.reject(new AppError("IO")) });
    run.startUp.runOnce();
    const state = await run.settled();
    expect(state.phase).toBe("first_start");
    expect(run.calls.connectionLoad).toHaveBeenCalledTimes(1);
  });

  it("cannot change the screen with a result that arrives after a later flow took it", async () => {
    let answerCodeFile: (code: string | null) => void = () => {};
    const run = scenario({ connectionCodeFile: () => new Promise((resolve) => (answerCodeFile = resolve)) });
    run.startUp.runOnce();
    await vi.waitFor(() => expect(run.calls.connectionCodeFile).toHaveBeenCalled());
    run.generations.begin().set({ phase: "signin" });
    answerCodeFile(null);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(run.store.get().phase).toBe("signin");
  });
});
