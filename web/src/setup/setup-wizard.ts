import { AppError, errorCode, errorMessage } from "../host/app-error";
import type { Connection, Organisation, ProgressHandler, SetupStateView } from "../host/commands";
import type { JsonObject } from "../host/validate";
import type { ServerClient } from "../server/server-client";
import { createAdministrator, checkAdminForm, type AdminForm, type DeviceRegistration, type FieldProblems } from "./admin-account";
import { applyProgress, startProgress, type RunProgress } from "./run-progress";
import { ADMIN_STEP, LAST_STEP, serverOfView, type HostingTile, type SetupProgress } from "./setup-progress";
import { HOSTING_HELP } from "./hosting";
import { SETUP_TEXTS } from "./setup-texts";
import type { ProvisionTarget } from "./targets";

/** The host's commands the wizard uses. */
export interface WizardHost {
  provisionStateLoad(): Promise<SetupStateView | null>;
  provisionMarkStep(step: number, options?: { adminUsername?: string }): Promise<void>;
  provisionSetupSecret(): Promise<string>;
  provisionClear(): Promise<void>;
  provisionOauthBegin(): Promise<Organisation[]>;
  provisionOauthCancel(): Promise<void>;
  provisionUseAccessToken(token: string): Promise<Organisation[]>;
  provisionListProjects(): Promise<JsonObject[]>;
  provisionRun(target: JsonObject, onProgress: ProgressHandler): Promise<Connection>;
  connectionSave(connection: Connection): Promise<void>;
  openGuide(guide: string): Promise<void>;
  openProviderSite(provider: string): Promise<void>;
}

/** What the frame hands the wizard. */
export interface WizardServices {
  host: WizardHost;
  /** The company-server client for this connection, made when there is none for it yet. */
  openServer(connection: Connection): Promise<ServerClient>;
  /** This PC's device-registration record, its proof keyed with `secret`. */
  deviceRegistration(secret: string): Promise<DeviceRegistration>;
  /** Signs the administrator in; resolves with what continues to the second factor, the notices or the application. */
  signIn(username: string, password: string): Promise<() => void>;
  /** Keeps the wizard's position (never a secret) in the application state; null once the wizard has ended. */
  saveProgress(progress: SetupProgress | null): void;
}

export interface ProjectChoice {
  ref: string;
  label: string;
}

export interface WizardState {
  progress: SetupProgress;
  /** The action running now; the screens disable their buttons meanwhile. */
  busy: boolean;
  waitingForBrowser: boolean;
  message: string | null;
  /** The code of the last failure, for the screens that offer a way out of it. */
  failureCode: string | null;
  organisations: Organisation[] | null;
  projects: ProjectChoice[] | null;
  run: RunProgress | null;
  adminProblems: FieldProblems;
  /** Set once the administrator is signed in; the last button continues from there. */
  signedIn: boolean;
}

export interface SetupWizard {
  get(): WizardState;
  subscribe(listener: () => void): () => void;
  chooseTile(tile: HostingTile): void;
  openGuide(): Promise<void>;
  openConsole(): Promise<void>;
  continueFromHosting(): Promise<void>;
  signInToSupabase(): Promise<void>;
  cancelSignIn(): Promise<void>;
  useAccessToken(token: string): Promise<void>;
  loadProjects(): Promise<void>;
  /** Runs provisioning for a checked target; "Try again" runs the same one. */
  runProvisioning(target: ProvisionTarget): Promise<void>;
  retryProvisioning(): Promise<void>;
  /** Whether a target is still held from this session (after a restart the service key must be typed again). */
  hasTarget(): boolean;
  continueToAdministrator(): Promise<void>;
  createAdministrator(form: AdminForm): Promise<void>;
  /** After "already set up": goes on to sign in with the account the form named. */
  continueWithExistingAdministrator(form: AdminForm): Promise<void>;
  /** Connects this PC and signs in; without a password from this session the typed one is used. */
  connectAndSignIn(password: string): Promise<void>;
  /** Whether the administrator's password is still held from step 4 (and was not refused). */
  knowsPassword(): boolean;
  finish(): Promise<void>;
  /** Forgets every secret held for this session (the screen has gone). */
  dispose(): void;
}

// The host refuses any other form with the code of a bad connection code, whose message would mislead here.
const ACCESS_TOKEN = /^[a-z]{3}_[A-Za-z0-9]{20,200}$/;
const isAccessTokenForm = (token: string) => ACCESS_TOKEN.test(token);

function projectChoices(projects: JsonObject[]): ProjectChoice[] {
  return projects.flatMap((project) => {
    const { ref, name } = project;
    if (typeof ref !== "string") return [];
    return [{ ref, label: `${typeof name === "string" ? name : ref} (${ref})` }];
  });
}

export function createSetupWizard(services: WizardServices, initial: SetupProgress): SetupWizard {
  const { host } = services;
  let state: WizardState = {
    progress: initial,
    busy: false,
    waitingForBrowser: false,
    message: null,
    failureCode: null,
    organisations: null,
    projects: null,
    run: null,
    adminProblems: {},
    signedIn: false,
  };
  const listeners = new Set<() => void>();
  // Secrets of this session live here only, never in the application state or browser storage.
  let target: ProvisionTarget | null = null;
  let admin: { username: string; password: string } | null = null;
  let continueSignedIn: (() => void) | null = null;
  let signInCancelled = false;

  const set = (change: Partial<WizardState>) => {
    state = { ...state, ...change };
    if (change.progress) services.saveProgress(change.progress);
    for (const listener of [...listeners]) listener();
  };

  /** Runs one action at a time; its failure is shown as the message of its code. */
  const act = async (work: () => Promise<void>) => {
    if (state.busy) return;
    set({ busy: true, message: null, failureCode: null });
    try {
      await work();
      set({ busy: false });
    } catch (failure) {
      set({ busy: false, message: errorMessage(failure), failureCode: errorCode(failure) });
    }
  };

  const goTo = async (step: number, options: { adminUsername?: string } = {}) => {
    await host.provisionMarkStep(step, options);
    const view = await host.provisionStateLoad().catch(() => state.progress.view);
    set({ progress: { ...state.progress, step: Math.max(state.progress.step, step), view } });
  };

  const server = async (): Promise<ServerClient> => {
    const connection = serverOfView(state.progress.view);
    if (!connection) throw new AppError("INTERNAL");
    return services.openServer(connection);
  };

  const gotOrganisations = async (organisations: Organisation[]) => {
    set({ organisations });
    await goTo(3);
  };

  const runProvisioning = (next: ProvisionTarget) =>
    act(async () => {
      target = next;
      if (state.progress.step < 3) await goTo(3);
      let run = startProgress(next.kind);
      set({ run });
      await host.provisionRun(next, (message) => {
        run = applyProgress(run, message);
        set({ run });
      });
      const view = await host.provisionStateLoad();
      set({ progress: { ...state.progress, view } });
    });

  return {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    chooseTile(tile) {
      set({ progress: { ...state.progress, tile }, message: null });
    },

    openGuide: () =>
      act(async () => {
        const tile = state.progress.tile;
        if (tile) await host.openGuide(HOSTING_HELP[tile].guide);
      }),

    openConsole: () =>
      act(async () => {
        const site = state.progress.tile ? HOSTING_HELP[state.progress.tile].providerSite : null;
        if (site) await host.openProviderSite(site);
      }),

    continueFromHosting: () =>
      act(async () => {
        if (!state.progress.tile) {
          set({ message: SETUP_TEXTS.chooseFirst });
          return;
        }
        await goTo(2);
      }),

    signInToSupabase: () =>
      act(async () => {
        signInCancelled = false;
        set({ waitingForBrowser: true });
        try {
          await gotOrganisations(await host.provisionOauthBegin());
        } catch (failure) {
          // The administrator's own cancel needs no message; a sign-in that ran out of time does.
          if (errorCode(failure) !== "CANCELLED" || !signInCancelled) throw failure;
        } finally {
          set({ waitingForBrowser: false });
        }
      }),

    async cancelSignIn() {
      if (!state.waitingForBrowser) return;
      signInCancelled = true;
      set({ waitingForBrowser: false });
      await host.provisionOauthCancel().catch(() => {});
    },

    useAccessToken: (token) =>
      act(async () => {
        const typed = token.trim();
        if (!isAccessTokenForm(typed)) {
          set({ message: typed === "" ? SETUP_TEXTS.tokenRequired : SETUP_TEXTS.tokenInvalid });
          return;
        }
        await gotOrganisations(await host.provisionUseAccessToken(typed));
      }),

    loadProjects: () =>
      act(async () => {
        set({ projects: projectChoices(await host.provisionListProjects()) });
      }),

    runProvisioning,
    retryProvisioning: () => (target ? runProvisioning(target) : Promise.resolve()),

    hasTarget: () => target !== null,

    continueToAdministrator: () => act(() => goTo(ADMIN_STEP)),

    createAdministrator: (form) =>
      act(async () => {
        const checked = checkAdminForm(form);
        set({ adminProblems: checked.ok ? {} : checked.problems });
        if (!checked.ok) return;
        const client = await server();
        const secret = await host.provisionSetupSecret();
        const device = await services.deviceRegistration(secret);
        await createAdministrator(client, secret, checked.account, device);
        admin = { username: checked.account.username, password: checked.account.password };
        await goTo(LAST_STEP, { adminUsername: checked.account.username });
      }),

    continueWithExistingAdministrator: (form) =>
      act(async () => {
        const username = form.username.trim().toLowerCase();
        const checked = checkAdminForm(form);
        if (checked.ok) admin = { username, password: checked.account.password };
        await goTo(LAST_STEP, { adminUsername: username });
      }),

    connectAndSignIn: (password) =>
      act(async () => {
        const connection = serverOfView(state.progress.view);
        const username = admin?.username ?? state.progress.view?.adminUsername;
        if (!connection || typeof username !== "string") throw new AppError("INTERNAL");
        await host.connectionSave(connection);
        const typed = admin?.password || password;
        try {
          continueSignedIn = await services.signIn(username, typed);
        } catch (failure) {
          // A refused password is typed again rather than tried a second time.
          admin = { username, password: "" };
          throw failure;
        }
        set({ signedIn: true });
      }),

    knowsPassword: () => (admin?.password ?? "") !== "",

    finish: () =>
      act(async () => {
        if (!continueSignedIn) return;
        await host.provisionClear();
        const next = continueSignedIn;
        forgetSecrets();
        // A later sign-in must not take the administrator back into a wizard that has ended.
        services.saveProgress(null);
        next();
      }),

    dispose: () => forgetSecrets(),
  };

  function forgetSecrets() {
    target = null;
    admin = null;
    continueSignedIn = null;
  }
}
