import { DEFAULT_PREFERENCES } from "../src/preferences/preferences";
import { createServerSlot, type ServerClient } from "../src/server/server-client";
import type { AppServices } from "../src/app/app-context";
import { initialAppState, type AppState } from "../src/app/app-state";
import { DEFAULT_BRANDING } from "../src/app/branding";
import { createScreenGenerations } from "../src/app/generation";
import { createIdleTimer } from "../src/app/idle-timer";
import { createNotices } from "../src/app/notices";
import { createSessionController } from "../src/app/session-controller";
import { createSignInFlow, type SignInFlowDeps } from "../src/app/sign-in-flow";
import { createStore } from "../src/app/store";
import type { WizardServices } from "../src/setup/setup-wizard";

/** The frame's services for a screen test: the given state, an offline sign-in flow, and `client` when given. */
export function testServices(state: Partial<AppState> = {}, client?: ServerClient): AppServices {
  const store = createStore<AppState>({ ...initialAppState(DEFAULT_BRANDING, DEFAULT_PREFERENCES), ...state });
  const generations = createScreenGenerations(store);
  const server = createServerSlot();
  if (client) server.replace(client);
  const idle = createIdleTimer(window);
  const session = createSessionController({ store, generations, server, idle, sessionClear: async () => {} });
  const signIn = createSignInFlow(
    { store, generations, server, session, host: {} as SignInFlowDeps["host"], openClient: () => Promise.reject(new Error("offline")) },
    { connect: async () => {}, refreshBranding: async () => {} },
  );
  // Screen tests never reach the wizard.
  const wizard = {} as WizardServices;
  return { store, generations, startUp: { runOnce() {} }, server, session, signIn, idle, notices: createNotices(), wizard };
}
