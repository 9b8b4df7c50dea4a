import { createContext, useContext, useRef, useSyncExternalStore, type ReactNode } from "react";
import type { ServerSlot } from "../server/server-client";
import type { WizardServices } from "../setup/setup-wizard";
import type { AppState, AppStore } from "./app-state";
import type { ScreenGenerations } from "./generation";
import type { IdleTimer } from "./idle-timer";
import type { Notices } from "./notices";
import type { SessionController } from "./session-controller";
import type { SignInFlow } from "./sign-in-flow";
import type { StartUp } from "./startup";
import type { Equality } from "./store";

/** What the frame hands to every screen. */
export interface AppServices {
  store: AppStore;
  generations: ScreenGenerations;
  startUp: StartUp;
  /** The company-server client of the current connection. */
  server: ServerSlot;
  session: SessionController;
  /** PC connection, sign-in, second factor and the way into the application. */
  signIn: SignInFlow;
  /** Holds on the idle timer for work that must not be interrupted. */
  idle: Pick<IdleTimer, "hold">;
  notices: Notices;
  /** What the setup wizard needs of the frame. */
  wizard: WizardServices;
}

const ServicesContext = createContext<AppServices | null>(null);

export function AppServicesProvider({ services, children }: { services: AppServices; children: ReactNode }) {
  return <ServicesContext.Provider value={services}>{children}</ServicesContext.Provider>;
}

export function useAppServices(): AppServices {
  const services = useContext(ServicesContext);
  if (!services) throw new Error("AppServicesProvider is missing");
  return services;
}

/**
 * One field or derived value of the application state. The screen re-renders only when the selected value
 * changes by `isEqual`, so a selector may build a new array or object (use `shallowEqual` then).
 */
export function useAppState<T>(select: (state: AppState) => T, isEqual: Equality<T> = Object.is): T {
  const { store } = useAppServices();
  return useSelected(store.subscribe, () => select(store.get()), isEqual);
}

/** A value read from a subscribable source, kept as long as it stays equal to the last one. */
export function useSelected<T>(subscribe: (listener: () => void) => () => void, read: () => T, isEqual: Equality<T>): T {
  const last = useRef<{ value: T } | null>(null);
  const snapshot = () => {
    const next = read();
    if (last.current && isEqual(last.current.value, next)) return last.current.value;
    last.current = { value: next };
    return next;
  };
  return useSyncExternalStore(subscribe, snapshot);
}
