import appLogoUrl from "../assets/corvane-ai-app-logo.png";
import {
  appInfo,
  connectionCodeFile,
  connectionLoad,
  connectionParse,
  connectionSave,
  deviceInfo,
  deviceSign,
  openGuide,
  openProviderSite,
  provisionClear,
  provisionListProjects,
  provisionMarkStep,
  provisionOauthBegin,
  provisionOauthCancel,
  provisionRun,
  provisionSetupSecret,
  provisionStateLoad,
  provisionUseAccessToken,
  sessionClear,
  sessionGet,
  sessionRemove,
  sessionSet,
  setWindowIcon,
  syncShortcuts,
  updateCheck,
  updateInstall,
} from "../host/commands";
import type { Connection } from "../host/commands";
import { notificationPermissionGranted, notify, requestNotificationPermission, setWindowTitle } from "../host/shell";
import { rememberOnce } from "../lib/remember";
import { followAdminNotifications } from "../notifications/admin-notifications";
import { readPreferences } from "../preferences/preferences";
import { readAppAsset } from "../server/app-asset";
import { createBackendOrigin } from "../server/backend-fetch";
import { createCompanyServer } from "../server/company-server";
import { createServerSlot } from "../server/server-client";
import { registrationRecord } from "../auth/connect-pc";
import { resumedSetup } from "../setup/resume";
import type { WizardServices } from "../setup/setup-wizard";
import type { AppServices } from "./app-context";
import { initialAppState } from "./app-state";
import { isAdminRole } from "./routes";
import { DEFAULT_BRANDING, readCachedBranding } from "./branding";
import { createConnector } from "./connect";
import { createScreenGenerations } from "./generation";
import { createIdleTimer } from "./idle-timer";
import { createNotices } from "./notices";
import { createSessionController } from "./session-controller";
import { createSignInFlow, type SignInFlow } from "./sign-in-flow";
import { createStartUp } from "./startup";
import { createStore } from "./store";

/** The page's services, made once at start and handed to the screens through the app context. */
export function createAppServices(target: Window): AppServices {
  const store = createStore(initialAppState(readCachedBranding() ?? DEFAULT_BRANDING, readPreferences()));
  const generations = createScreenGenerations(store);
  const server = createServerSlot();
  const origin = createBackendOrigin();
  const idle = createIdleTimer(target);
  const openClient = (connection: Connection) =>
    createCompanyServer(connection, { origin, sessions: { sessionGet, sessionSet, sessionRemove } });
  // The flow and the connector each need the other; neither calls the other while they are made.
  let signInFlow: SignInFlow | null = null;
  const flow = () => signInFlow!;
  const connector = createConnector({
    store,
    server,
    openClient,
    shell: {
      setWindowTitle,
      setWindowIcon,
      syncShortcuts,
      appLogo: rememberOnce(() => readAppAsset(appLogoUrl, "image/png")),
    },
    updates: { appInfo, updateCheck, updateInstall },
    restoreSession: (client) => flow().restoreSession(client),
  });
  const startUp = createStartUp(
    generations,
    { connectionLoad, provisionStateLoad, connectionCodeFile },
    {
      connect: connector.connect,
      connectThisPc: (code) => flow().connectThisPc(code),
      async resumeSetup(view, ticket) {
        ticket.set({ phase: "setup", setup: await resumedSetup(view, connector.useConnection) });
      },
    },
  );
  const session = createSessionController({
    store,
    generations,
    server,
    idle,
    sessionClear,
    startSignedInWork() {
      connector.restartPeriodicRefresh();
      const stopBranding = connector.followBrandingChanges();
      const stopForced = flow().watchForcedSignOut();
      const client = server.current();
      const stopNotifications =
        client && isAdminRole(store.get().profile?.role)
          ? followAdminNotifications(store, client, { notificationPermissionGranted, requestNotificationPermission, notify })
          : () => {};
      return () => {
        stopBranding();
        stopForced();
        stopNotifications();
      };
    },
  });
  signInFlow = createSignInFlow(
    {
      store,
      generations,
      server,
      session,
      openClient,
      host: { connectionParse, connectionSave, deviceInfo, deviceSign, appInfo, sessionSet, sessionGet },
    },
    connector,
  );
  const wizard: WizardServices = {
    host: {
      provisionStateLoad,
      provisionMarkStep,
      provisionSetupSecret,
      provisionClear,
      provisionOauthBegin,
      provisionOauthCancel,
      provisionUseAccessToken,
      provisionListProjects,
      provisionRun,
      connectionSave,
      openGuide,
      openProviderSite,
    },
    openServer: connector.useConnection,
    deviceRegistration: (secret) => registrationRecord(secret, { deviceInfo, appInfo, deviceSign }),
    async signIn(username, password) {
      await flow().signIn(username, password);
      return () => void flow().continueAfterSetup();
    },
    saveProgress: (setup) => store.set({ setup }),
  };
  return { store, generations, startUp, server, session, signIn: signInFlow, idle, notices: createNotices(), wizard };
}
