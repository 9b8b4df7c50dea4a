import { errorMessage } from "../host/app-error";
import type { Connection, SetupStateView } from "../host/commands";
import { resumeSetup } from "../setup/setup-progress";
import type { AppStore } from "./app-state";

/** What start-up asks of the host. */
export interface StartUpHost {
  connectionLoad(): Promise<Connection | null>;
  provisionStateLoad(): Promise<SetupStateView | null>;
  connectionCodeFile(): Promise<string | null>;
}

/** The features start-up hands over to. */
export interface StartUpFeatures {
  /** Connects to the company server and moves on to sign-in, restoring the saved session when asked. */
  connect(connection: Connection, options: { restoreSession: boolean }): Promise<void>;
  /** Connects this PC with a connection code; resolves with the connection it saved. */
  connectThisPc(code: string): Promise<Connection>;
}

export interface StartUp {
  /** Runs start-up the first time it is called; later calls do nothing. */
  runOnce(): void;
}

export function createStartUp(store: AppStore, host: StartUpHost, features: StartUpFeatures): StartUp {
  let started = false;
  return {
    runOnce() {
      if (started) return;
      started = true;
      decideFirstScreen(store, host, features).catch(() => store.set({ phase: "first_start" }));
    },
  };
}

async function decideFirstScreen(store: AppStore, host: StartUpHost, features: StartUpFeatures): Promise<void> {
  const connection = await host.connectionLoad();
  if (connection) {
    await features.connect(connection, { restoreSession: true });
    return;
  }

  const setupState = await host.provisionStateLoad().catch(() => null);
  if (setupState) {
    store.set({ phase: "setup", setup: resumeSetup(setupState) });
    return;
  }

  const showCodeFailure = (failure: unknown) =>
    store.set({ phase: "first_start", firstStartTab: "signin", firstStartMessage: errorMessage(failure) });
  let code: string | null;
  try {
    code = await host.connectionCodeFile();
  } catch (failure) {
    showCodeFailure(failure);
    return;
  }
  if (code === null) {
    store.set({ phase: "first_start", firstStartTab: "setup" });
    return;
  }
  let saved: Connection;
  try {
    saved = await features.connectThisPc(code);
  } catch (failure) {
    showCodeFailure(failure);
    return;
  }
  await features.connect(saved, { restoreSession: false });
}
