import type { Connection } from "../host/commands";

/** Events the page records on the company server when a session ends. */
export type SessionEndEvent = "logout" | "timeout";

/**
 * The company-server client as the frame uses it. The client itself, with its requests, realtime channels
 * and branding, is built on this seam.
 * TODO(issue 21): the client for a connection, made by `connect`.
 */
export interface ServerClient {
  readonly connection: Connection;
  /** Records the end of the session on the server. */
  logSessionEnd(event: SessionEndEvent): Promise<void>;
  /** Ends the server session of the signed-in user. */
  signOut(): Promise<void>;
  /** Stops the client's automatic work (token refresh, channels); it is not used again. */
  disconnect(): void;
}

/** The one server client of the page, replaced when the connection changes. */
export interface ServerSlot {
  current(): ServerClient | null;
  /** Puts `client` in place (null drops it); the one it replaces is disconnected. */
  replace(client: ServerClient | null): void;
}

export function createServerSlot(): ServerSlot {
  let client: ServerClient | null = null;
  return {
    current: () => client,
    replace(next) {
      if (client && client !== next) client.disconnect();
      client = next;
    },
  };
}
