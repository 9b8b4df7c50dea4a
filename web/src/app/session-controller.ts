import type { SessionSettings } from "../auth/session-settings";
import { AppError } from "../host/app-error";
import { waitAtMost } from "../lib/wait-at-most";
import type { ServerSlot, SessionEndEvent } from "../server/server-client";
import { resetSession, type AppState, type AppStore, type Profile } from "./app-state";
import type { ScreenGenerations } from "./generation";
import type { IdleTimer } from "./idle-timer";

export const IDLE_SIGN_OUT_MESSAGE = "You were signed out because the app was not used for a while.";
export const MAX_SESSION_SIGN_OUT_MESSAGE = "Your session reached its maximum length. Please sign in again.";
/** Recording the end of a session may not hold up the sign-out for longer than this. */
const SESSION_END_WAIT_MS = 2_000;

export interface EnterApplication {
  profile: Profile;
  sessionSettings: SessionSettings;
  /** Unix seconds of the sign-in; now when unknown. */
  signedInAt: number | null;
  needsNotice?: boolean;
  needsEula?: boolean;
}

export interface SignOut {
  message: string | null;
  /** Recorded on the company server when given. */
  event?: SessionEndEvent;
}

export interface SessionController {
  /** Shows the application to the signed-in user and starts the idle and maximum-session timers. */
  enterApplication(entry: EnterApplication): void;
  /** Signs out; a request while one runs waits for that one instead of starting another. */
  signOut(request: SignOut): Promise<void>;
  /** Registers something started for the signed-in user (a channel, a refresh) to stop at sign-out. */
  whileSignedIn(stop: () => void): void;
}

export interface SessionControllerDeps {
  store: AppStore;
  generations: ScreenGenerations;
  server: ServerSlot;
  idle: IdleTimer;
  sessionClear(): Promise<void>;
  /** Work that runs while the user is in the application (refreshes, channels); its stop runs at sign-out. */
  startSignedInWork?: () => () => void;
  now?: () => number;
}

export function createSessionController(deps: SessionControllerDeps): SessionController {
  const { store, generations, server, idle } = deps;
  const now = deps.now ?? Date.now;
  let stops: Array<() => void> = [];
  let maxSessionTimer: ReturnType<typeof setTimeout> | undefined;
  let running: Promise<void> | null = null;

  const stopAll = () => {
    idle.stop();
    clearTimeout(maxSessionTimer);
    const pending = stops;
    stops = [];
    for (const stop of pending) {
      try {
        stop();
      } catch {
        // One failing stop must not keep the others running.
      }
    }
  };

  const controller: SessionController = {
    enterApplication(entry) {
      stopAll();
      const change: Partial<AppState> = {
        phase: "app",
        route: "home",
        profile: entry.profile,
        sessionSettings: entry.sessionSettings,
        signInMessage: null,
        needsNotice: entry.needsNotice ?? false,
        needsEula: entry.needsEula ?? false,
      };
      generations.begin().set(change);
      if (deps.startSignedInWork) stops.push(deps.startSignedInWork());
      const settings = entry.sessionSettings;
      idle.start(settings.idleTimeoutMin, () => {
        void controller.signOut({ message: IDLE_SIGN_OUT_MESSAGE, event: "timeout" });
      });
      const signedInMs = (entry.signedInAt ?? now() / 1000) * 1000;
      const endsInMs = Math.max(0, signedInMs + settings.sessionMaxHours * 3_600_000 - now());
      maxSessionTimer = setTimeout(() => {
        void controller.signOut({ message: MAX_SESSION_SIGN_OUT_MESSAGE, event: "timeout" });
      }, endsInMs);
    },

    signOut(request) {
      running ??= signOutOnce(request).finally(() => {
        running = null;
      });
      return running;
    },

    whileSignedIn(stop) {
      stops.push(stop);
    },
  };

  async function signOutOnce({ message, event }: SignOut): Promise<void> {
    stopAll();
    const ticket = generations.begin();
    resetSession(store, { phase: "signing_out" });
    const client = server.current();
    if (client && event) await waitAtMost(client.logSessionEnd(event), SESSION_END_WAIT_MS);
    if (client) await client.signOut().catch(() => {});
    try {
      await deps.sessionClear();
    } catch (failure) {
      if (!(failure instanceof AppError)) throw failure;
    } finally {
      ticket.set({ phase: "signin", signInMessage: message });
    }
  }

  return controller;
}
