import appLogoUrl from "../assets/corvane-ai-app-logo.png";
import {
  appInfo,
  connectionCodeFile,
  connectionLoad,
  provisionStateLoad,
  sessionClear,
  sessionGet,
  sessionRemove,
  sessionSet,
  setWindowIcon,
  syncShortcuts,
  updateCheck,
  updateInstall,
} from "../host/commands";
import { setWindowTitle } from "../host/shell";
import { rememberOnce } from "../lib/remember";
import { readPreferences } from "../preferences/preferences";
import { readAppAsset } from "../server/app-asset";
import { createBackendOrigin } from "../server/backend-fetch";
import { createCompanyServer } from "../server/company-server";
import { createServerSlot } from "../server/server-client";
import type { AppServices } from "./app-context";
import { initialAppState } from "./app-state";
import { DEFAULT_BRANDING, readCachedBranding } from "./branding";
import { createConnector } from "./connect";
import { createScreenGenerations } from "./generation";
import { createIdleTimer } from "./idle-timer";
import { createNotices } from "./notices";
import { pendingFeatures } from "./pending-features";
import { createSessionController } from "./session-controller";
import { createStartUp } from "./startup";
import { createStore } from "./store";

/** The page's services, made once at start and handed to the screens through the app context. */
export function createAppServices(target: Window): AppServices {
  const store = createStore(initialAppState(readCachedBranding() ?? DEFAULT_BRANDING, readPreferences()));
  const generations = createScreenGenerations(store);
  const server = createServerSlot();
  const origin = createBackendOrigin();
  const idle = createIdleTimer(target);
  const pending = pendingFeatures();
  const connector = createConnector({
    store,
    server,
    openClient: (connection) => createCompanyServer(connection, { origin, sessions: { sessionGet, sessionSet, sessionRemove } }),
    shell: {
      setWindowTitle,
      setWindowIcon,
      syncShortcuts,
      appLogo: rememberOnce(() => readAppAsset(appLogoUrl, "image/png")),
    },
    updates: { appInfo, updateCheck, updateInstall },
    restoreSession: pending.restoreSession,
  });
  const startUp = createStartUp(
    generations,
    { connectionLoad, provisionStateLoad, connectionCodeFile },
    { ...pending, connect: connector.connect },
  );
  const session = createSessionController({
    store,
    generations,
    server,
    idle,
    sessionClear,
    startSignedInWork() {
      connector.restartPeriodicRefresh();
      return connector.followBrandingChanges();
    },
  });
  return { store, generations, startUp, server, session, idle, notices: createNotices() };
}
