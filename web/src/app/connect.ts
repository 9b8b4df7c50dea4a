import type { Connection } from "../host/commands";
import { waitAtMost } from "../lib/wait-at-most";
import { sameConnection, type ServerClient, type ServerSlot } from "../server/server-client";
import { applyBranding, BRANDING_REFRESH_MS, fetchBranding, type WindowShell } from "./branding-refresh";
import type { AppStore } from "./app-state";
import type { ScreenTicket } from "./generation";
import { runUpdateFlow, type UpdateHost } from "./update-flow";

/** Neither the branding nor the session restore may hold up the sign-in screen for longer. */
export const CONNECT_WAIT_MS = 1_500;

/** A restored session, entered only when it answered within the wait. */
export type EnterRestored = (ticket: ScreenTicket) => void;

export interface ConnectDeps {
  store: AppStore;
  server: ServerSlot;
  openClient(connection: Connection): Promise<ServerClient>;
  shell: WindowShell;
  updates: UpdateHost;
  /** The saved server session's restore; null when there is none to continue. */
  restoreSession(client: ServerClient): Promise<EnterRestored | null>;
}

export interface Connector {
  /** The client of `connection` in the server slot, made when the slot holds another or none. */
  useConnection(connection: Connection): Promise<ServerClient>;
  connect(connection: Connection, options: { restoreSession: boolean; ticket: ScreenTicket }): Promise<void>;
  /** Refreshes the branding now and shows it; a failure leaves the branding and the window as they are. */
  refreshBranding(): Promise<void>;
  /** Starts the periodic refresh afresh (entering the application). */
  restartPeriodicRefresh(): void;
  /** Listens for "branding_changed" on "tenant:branding"; the returned function stops listening. */
  followBrandingChanges(): () => void;
}

export function createConnector(deps: ConnectDeps): Connector {
  const { store, server, shell } = deps;
  let periodic: ReturnType<typeof setInterval> | undefined;

  const refreshBranding = async () => {
    const client = server.current();
    if (!client) return;
    const fetched = await fetchBranding(client).catch(() => null);
    if (fetched && server.current() === client) await applyBranding(fetched, store, shell);
  };
  const startPeriodicRefresh = () => {
    periodic ??= setInterval(() => {
      if (server.current()) void refreshBranding();
    }, BRANDING_REFRESH_MS);
  };

  const useConnection = async (connection: Connection) => {
    const current = server.current();
    if (current && sameConnection(current.connection, connection)) return current;
    server.replace(null);
    const client = await deps.openClient(connection);
    server.replace(client);
    return client;
  };

  return {
    useConnection,
    async connect(connection, { restoreSession, ticket }) {
      const client = await useConnection(connection);
      startPeriodicRefresh();
      const [branding, restored] = await Promise.all([
        waitAtMost(fetchBranding(client), CONNECT_WAIT_MS),
        restoreSession ? waitAtMost(deps.restoreSession(client), CONNECT_WAIT_MS) : null,
      ]);
      // An answer that came too late is dropped, and so is one for a screen the user has left.
      if (!ticket.isCurrent()) return;
      if (branding.answered) {
        await applyBranding(branding.value, store, shell);
        if (await runUpdateFlow(branding.value.answer.approvedVersion, deps.updates, ticket)) return;
      }
      if (!ticket.isCurrent()) return;
      if (restored?.answered && restored.value) restored.value(ticket);
      else ticket.set({ phase: "signin" });
    },
    refreshBranding,
    restartPeriodicRefresh() {
      clearInterval(periodic);
      periodic = undefined;
      startPeriodicRefresh();
    },
    followBrandingChanges() {
      const client = server.current();
      if (!client) return () => {};
      return client.onBroadcast("tenant:branding", "branding_changed", () => void refreshBranding());
    },
  };
}
