import { connectionCodeFile, connectionLoad, provisionStateLoad, sessionClear } from "../host/commands";
import { readPreferences } from "../preferences/preferences";
import { createServerSlot } from "../server/server-client";
import type { AppServices } from "./app-context";
import { initialAppState } from "./app-state";
import { DEFAULT_BRANDING, readCachedBranding } from "./branding";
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
  const idle = createIdleTimer(target);
  const startUp = createStartUp(generations, { connectionLoad, provisionStateLoad, connectionCodeFile }, pendingFeatures());
  const session = createSessionController({ store, generations, server, idle, sessionClear });
  return { store, generations, startUp, server, session, idle, notices: createNotices() };
}
