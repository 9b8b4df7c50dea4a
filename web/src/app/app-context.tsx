import { createContext, useContext, useSyncExternalStore, type ReactNode } from "react";
import type { AppState, AppStore } from "./app-state";
import type { StartUp } from "./startup";

export interface AppServices {
  store: AppStore;
  startUp: StartUp;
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

/** One field (or derived value) of the application state, re-rendering when it changes. */
export function useAppState<T>(select: (state: AppState) => T): T {
  const { store } = useAppServices();
  return useSyncExternalStore(store.subscribe, () => select(store.get()));
}
