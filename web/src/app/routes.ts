import type { AppStore, Route } from "./app-state";

export interface RouteEntry {
  route: Route;
  label: string;
}

const EVERYONE: readonly RouteEntry[] = [
  { route: "home", label: "Home" },
  { route: "chat", label: "Chat" },
  { route: "history", label: "History" },
  { route: "settings", label: "General Settings" },
  { route: "about", label: "About" },
];
const ADMIN: RouteEntry = { route: "admin", label: "Admin Settings" };

export function isAdminRole(role: string | undefined): boolean {
  return role === "admin" || role === "backup_admin";
}

/** The menu of the application frame, in order, for a role. */
export function routesFor(role: string | undefined): readonly RouteEntry[] {
  return isAdminRole(role) ? [...EVERYONE, ADMIN] : EVERYONE;
}

/** Opens a route; "admin" is ignored for every role but the two administrator roles. */
export function openRoute(store: AppStore, route: Route): void {
  if (route === "admin" && !isAdminRole(store.get().profile?.role)) return;
  store.set({ route });
}
