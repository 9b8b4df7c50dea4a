import type { Connection } from "../host/commands";
import type { BrandingAnswer } from "./branding-answer";
import type { BackendFetch } from "./backend-fetch";
import type { ExportRecord } from "./export-log";
import type { FunctionCallOptions } from "./functions";
import type { TableFilter, TableRead } from "./paged-read";
import type { ResumableUpload } from "./resumable-upload";

/** Events the page records on the company server when a session ends. */
export type SessionEndEvent = "logout" | "timeout";

/** The company-server client as the page uses it. */
export interface ServerClient {
  readonly connection: Connection;
  /** The guarded fetch every request of this client goes through. */
  readonly fetch: BackendFetch;
  /** Calls an edge function; the answer passes `read` or fails with "BAD_RESPONSE". */
  callFunction<T>(name: string, body: unknown, read: (answer: unknown) => T, options?: FunctionCallOptions): Promise<T>;
  /** Posts a JSON text to an edge function and hands back its answer unread, for answers read as a stream. */
  openFunction(name: string, body: string, options?: Omit<FunctionCallOptions, "method" | "auth">): Promise<Response>;
  getBranding(): Promise<BrandingAnswer>;
  /** The logo at `logoUrl` as a PNG data address, or null when it is not a PNG within the size limit. */
  downloadLogo(logoUrl: string): Promise<string | null>;
  /** Every row of a table read, a page of 1,000 at a time. */
  readAll(read: TableRead): Promise<unknown[]>;
  /** The rows `from` to `to` (inclusive, counted from 0) of a table read; a failed read is "LOAD_FAILED". */
  readRange(read: TableRead, from: number, to: number): Promise<unknown[]>;
  /** How many rows of `table` pass the filters, counted by the server; a failed count is "LOAD_FAILED". */
  countRows(table: string, filters: readonly TableFilter[]): Promise<number>;
  /** Sets `fields` on the rows whose `column` equals `value`; a refused write is "INTERNAL". */
  updateRows(table: string, column: string, value: string, fields: Record<string, unknown>): Promise<void>;
  /**
   * Sends a file into a storage bucket with its signed upload token: in one request up to 6 MiB (never
   * replacing an object), by resumable upload above that.
   */
  uploadFile(upload: ResumableUpload): Promise<void>;
  /** One byte range of a stored upload (1 to 8 MiB), read with the signed-in user's access token. */
  readUploadRange(storagePath: string, offset: number, length: number, signal?: AbortSignal): Promise<Uint8Array>;
  /** The largest resumable upload the server takes, or null when it names none. */
  maxUploadSize(): Promise<number | null>;
  /** Listens for `event` on the private channel `topic`; the returned function leaves the channel. */
  onBroadcast(topic: string, event: string, onEvent: (payload: unknown) => void): () => void;
  /** Listens for rows inserted into `table` (schema public) on the private channel `topic`; returns the leave. */
  onInsert(topic: string, table: string, onRow: (row: unknown) => void): () => void;
  /** Takes a session the sign-in function made; the client keeps it through the host's session store. */
  setSession(tokens: { access_token: string; refresh_token: string }): Promise<void>;
  /** The signed-in user's id as the server confirms it; null without a session it accepts. */
  currentUserId(): Promise<string | null>;
  /** Whether the session has passed the second factor that the account requires. */
  secondFactorPassed(): Promise<boolean>;
  /** The ids of the user's verified time-based one-time-password factors. */
  verifiedTotpFactors(): Promise<string[]>;
  /** Starts a new time-based one-time-password factor: its id, its secret and the QR code (an SVG address). */
  enrolTotp(friendlyName: string): Promise<{ factorId: string; secret: string; qrCode: string }>;
  /** Removes a factor of the signed-in user. */
  removeFactor(factorId: string): Promise<void>;
  /** Challenges the factor and verifies the code; false when the server does not accept it. */
  verifyTotp(factorId: string, code: string): Promise<boolean>;
  /** The one row of `table` whose `column` equals `value`, or null; a failed read is "LOAD_FAILED". */
  readRow(table: string, columns: string, column: string, value: string): Promise<unknown>;
  /** Calls a procedure with named arguments; its answer. */
  callProcedure(name: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Records the end of the session on the server. */
  logSessionEnd(event: SessionEndEvent): Promise<void>;
  /** Records a saved export on the server. */
  logExport(record: ExportRecord): Promise<void>;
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

export function sameConnection(a: Connection, b: Connection): boolean {
  return a.backendUrl === b.backendUrl && a.publishableKey === b.publishableKey;
}
