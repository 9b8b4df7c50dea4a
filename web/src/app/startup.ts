import { errorMessage } from "../host/app-error";
import type { Connection, SetupStateView } from "../host/commands";
import type { ScreenGenerations, ScreenTicket } from "./generation";

/** What start-up asks of the host. */
export interface StartUpHost {
  connectionLoad(): Promise<Connection | null>;
  provisionStateLoad(): Promise<SetupStateView | null>;
  connectionCodeFile(): Promise<string | null>;
}

/** The features start-up hands over to; each changes the screen only through the ticket it is given. */
export interface StartUpFeatures {
  /** Connects to the company server and moves on to sign-in, restoring the saved session when asked. */
  connect(connection: Connection, options: { restoreSession: boolean; ticket: ScreenTicket }): Promise<void>;
  /** Connects this PC with a connection code; resolves with the connection it saved. */
  connectThisPc(code: string): Promise<Connection>;
  /** Resumes the setup wizard from the state the host kept. */
  resumeSetup(view: SetupStateView, ticket: ScreenTicket): Promise<void>;
}

export interface StartUp {
  /** Runs start-up the first time it is called; later calls do nothing. */
  runOnce(): void;
}

export function createStartUp(
  generations: ScreenGenerations,
  host: StartUpHost,
  features: StartUpFeatures,
): StartUp {
  let started = false;
  return {
    runOnce() {
      if (started) return;
      started = true;
      const ticket = generations.begin();
      decideFirstScreen(ticket, host, features).catch(() => ticket.set({ phase: "first_start" }));
    },
  };
}

async function decideFirstScreen(ticket: ScreenTicket, host: StartUpHost, features: StartUpFeatures): Promise<void> {
  const connection = await host.connectionLoad();
  if (connection) {
    await features.connect(connection, { restoreSession: true, ticket });
    return;
  }

  const setupState = await host.provisionStateLoad().catch(() => null);
  if (setupState) {
    await features.resumeSetup(setupState, ticket);
    return;
  }

  const showCodeFailure = (failure: unknown) =>
    ticket.set({ phase: "first_start", firstStartTab: "signin", firstStartMessage: errorMessage(failure) });
  let code: string | null;
  try {
    code = await host.connectionCodeFile();
  } catch (failure) {
    showCodeFailure(failure);
    return;
  }
  if (code === null) {
    ticket.set({ phase: "first_start", firstStartTab: "setup" });
    return;
  }
  let saved: Connection;
  try {
    saved = await features.connectThisPc(code);
  } catch (failure) {
    showCodeFailure(failure);
    return;
  }
  if (!ticket.isCurrent()) return;
  await features.connect(saved, { restoreSession: false, ticket });
}
