import { AUTH_TEXTS } from "../auth/auth-texts";
import { connectThisPc, type ConnectPcDeps, type OnConnectStep } from "../auth/connect-pc";
import { watchForcedSignOut } from "../auth/forced-sign-out";
import { resetWithRecoveryCode, type RecoveryRequest } from "../auth/recovery";
import { passSecondFactor } from "../auth/second-factor";
import { loadSessionSettings } from "../auth/session-policy";
import { restoreSavedSession, type RestoreDeps } from "../auth/session-restore";
import type { SessionSettings } from "../auth/session-settings";
import { signIn, type SignInDeps } from "../auth/sign-in";
import { AppError, errorCode } from "../host/app-error";
import type { Connection } from "../host/commands";
import { waitAtMost } from "../lib/wait-at-most";
import type { ServerClient, ServerSlot } from "../server/server-client";
import type { AppStore, Profile } from "./app-state";
import type { Connector, EnterRestored } from "./connect";
import { CONNECT_WAIT_MS } from "./connect";
import type { ScreenGenerations, ScreenTicket } from "./generation";
import type { SessionController } from "./session-controller";

/** The setup wizard takes a signed-in administrator back from this step on. */
const WIZARD_SIGN_IN_STEP = 4;

export interface SignInFlowDeps {
  store: AppStore;
  generations: ScreenGenerations;
  server: ServerSlot;
  session: SessionController;
  host: Omit<ConnectPcDeps, "server" | "openClient" | "now"> & Omit<SignInDeps, "now"> & Omit<RestoreDeps, "now">;
  openClient(connection: Connection): Promise<ServerClient>;
  now?: () => number;
}

/** The user between the password and the application: second factor and notices still to come. */
interface Entry {
  profile: Profile;
  needsNotice: boolean;
  needsEula: boolean;
  signedInAt: number;
  sessionSettings?: SessionSettings;
  mfaRequired?: boolean;
}

export interface SignInFlow {
  /** Connects this PC with a connection code and saves the connection; the connection it saved. */
  connectThisPc(code: string, onStep?: OnConnectStep): Promise<Connection>;
  /** From the first-start screen: connects this PC, then the company server, and shows the sign-in screen. */
  connectWithCode(code: string, onStep: OnConnectStep): Promise<void>;
  /** The saved session's restore at start-up, for the connector. */
  restoreSession(client: ServerClient): Promise<EnterRestored | null>;
  /** Signs in; a failure to show on the sign-in screen is thrown, the ones that leave it are handled. */
  signIn(username: string, password: string): Promise<void>;
  /** The second factor; "MFA_FAILED" when the code is not accepted. */
  passSecondFactor(code: string): Promise<void>;
  resetWithRecoveryCode(request: RecoveryRequest): Promise<number>;
  /** Enters the application once the notices are accepted. */
  enterApplication(): Promise<void>;
  /** After the setup wizard that took the administrator back: the second factor when required, the notices or the application. */
  continueAfterSetup(): Promise<void>;
  /** The channels of the administrators' forced sign-out, for the time the user is in the application. */
  watchForcedSignOut(): () => void;
}

export function createSignInFlow(deps: SignInFlowDeps, connector: Pick<Connector, "connect" | "refreshBranding">): SignInFlow {
  const { store, generations, server, session, host } = deps;
  let entry: Entry | null = null;
  let deviceId: string | null = null;

  const connectDeps: ConnectPcDeps = { ...host, server, openClient: deps.openClient, now: deps.now };
  const requireClient = () => {
    const client = server.current();
    if (!client) throw new AppError("NOT_ACTIVATED");
    return client;
  };

  const enter = async (ticket: ScreenTicket) => {
    const current = entry;
    if (!current) return;
    const client = requireClient();
    const sessionSettings = current.sessionSettings ?? (await loadSessionSettings(client));
    if (!ticket.isCurrent()) return;
    session.enterApplication({ ...current, sessionSettings });
  };

  const continueAfterSecondFactor = async (ticket: ScreenTicket) => {
    if (!entry) return;
    if (entry.needsNotice || entry.needsEula) {
      ticket.set({ phase: "notice", profile: entry.profile, needsNotice: entry.needsNotice, needsEula: entry.needsEula });
      return;
    }
    await enter(ticket);
  };

  const signOutReleased = () => session.signOut({ message: AUTH_TEXTS.released });

  return {
    connectThisPc: (code, onStep) => connectThisPc(code, connectDeps, onStep),

    async connectWithCode(code, onStep) {
      const ticket = generations.begin();
      const saved = await connectThisPc(code, connectDeps, onStep);
      if (!ticket.isCurrent()) return;
      ticket.set({ firstStartMessage: null });
      await connector.connect(saved, { restoreSession: false, ticket });
    },

    async restoreSession(client) {
      const restored = await restoreSavedSession(client, { sessionGet: host.sessionGet, now: deps.now });
      if (!restored) return null;
      deviceId = (await host.deviceInfo().catch(() => null))?.deviceId ?? null;
      return (ticket) => {
        entry = restored;
        void continueAfterSecondFactor(ticket);
      };
    },

    async signIn(username, password) {
      const client = requireClient();
      const ticket = generations.begin();
      const branding = connector.refreshBranding();
      let signedIn;
      try {
        signedIn = await signIn(client, username, password, { ...host, now: deps.now });
      } catch (failure) {
        const code = errorCode(failure);
        if (code === "DEVICE_NOT_REGISTERED") {
          server.replace(null);
          ticket.set({ phase: "first_start", firstStartTab: "signin", firstStartMessage: AUTH_TEXTS.notRegistered });
          return;
        }
        if (code === "DEVICE_RELEASED") {
          await signOutReleased();
          return;
        }
        throw failure;
      }
      deviceId = signedIn.deviceId;
      entry = signedIn;
      await waitAtMost(branding, CONNECT_WAIT_MS);
      if (!ticket.isCurrent()) return;
      const setup = store.get().setup;
      if (setup && setup.step >= WIZARD_SIGN_IN_STEP) {
        ticket.set({ phase: "setup", profile: signedIn.profile });
        return;
      }
      if (signedIn.mfaRequired) {
        ticket.set({ phase: "mfa", profile: signedIn.profile, signInMessage: null });
        return;
      }
      await continueAfterSecondFactor(ticket);
    },

    async continueAfterSetup() {
      const ticket = generations.begin();
      if (entry?.mfaRequired) {
        ticket.set({ phase: "mfa", profile: entry.profile, signInMessage: null });
        return;
      }
      await continueAfterSecondFactor(ticket);
    },

    async passSecondFactor(code) {
      const ticket = generations.begin();
      await passSecondFactor(requireClient(), code);
      await continueAfterSecondFactor(ticket);
    },

    resetWithRecoveryCode: (request) => resetWithRecoveryCode(requireClient(), request),

    enterApplication() {
      // Called once the notices are accepted: they no longer stand in the way.
      if (entry) entry = { ...entry, needsNotice: false, needsEula: false };
      return enter(generations.begin());
    },

    watchForcedSignOut() {
      const client = server.current();
      const profile = store.get().profile;
      if (!client || !profile) return () => {};
      return watchForcedSignOut(client, { userId: profile.id, deviceId }, (reason) => {
        void (reason === "released" ? signOutReleased() : session.signOut({ message: AUTH_TEXTS.forcedOut }));
      });
    },
  };
}
