import type { SupabaseClient } from "@supabase/supabase-js";
import { AppError } from "../host/app-error";
import type { Connection } from "../host/commands";
import { rememberOnce } from "../lib/remember";
import { createBackendFetch, type BackendOrigin } from "./backend-fetch";
import { readBrandingAnswer } from "./branding-answer";
import { createFunctionCaller } from "./functions";
import { guardedWebSocket } from "./guarded-websocket";
import { logExport } from "./export-log";
import { downloadLogo } from "./logo-download";
import { pagingOrder, readAllPages, type TableFilter, type TableRead } from "./paged-read";
import {
  isTooLargeMessage,
  PIECE_BYTES,
  resumableMaxSize,
  storageFailure,
  uploadResumable,
  type ResumableUpload,
} from "./resumable-upload";
import { containsAnyFilter } from "./search-filter";
import type { ServerClient } from "./server-client";
import { hostSessionStorage, type HostSessionStore } from "./session-storage";
import { readStorageRange } from "./storage-read";

const loadSupabase = rememberOnce(() => import("@supabase/supabase-js"));

export interface CompanyServerDeps {
  origin: BackendOrigin;
  sessions: HostSessionStore;
  send?: typeof fetch;
}

/**
 * The client for `connection`. Its origin becomes the only one the page's server requests may reach, until
 * the client is disconnected.
 */
export async function createCompanyServer(connection: Connection, deps: CompanyServerDeps): Promise<ServerClient> {
  const { createClient } = await loadSupabase();
  const releaseOrigin = deps.origin.allow(connection.backendUrl);
  const fetch = createBackendFetch(deps.origin, deps.send);
  const supabase: SupabaseClient = createClient(connection.backendUrl, connection.publishableKey, {
    auth: {
      storage: hostSessionStorage(deps.sessions),
      persistSession: true,
      autoRefreshToken: true,
      detectSessionInUrl: false,
    },
    // The client only ever passes addresses; a ready-made request could carry what the door does not check.
    global: {
      fetch: (address, init) =>
        address instanceof Request ? Promise.reject(new AppError("NOT_ALLOWED")) : fetch(address, init),
    },
    realtime: { transport: guardedWebSocket(deps.origin) },
  });
  const accessToken = async () => (await supabase.auth.getSession()).data.session?.access_token ?? null;
  const functions = createFunctionCaller(connection, fetch, accessToken);
  let connected = true;

  return {
    connection,
    fetch,
    callFunction: (name, body, read, options) => functions.call(name, body, read, options),
    openFunction: (name, body, options) => functions.open(name, body, options),
    getBranding: () => functions.call("get-branding", null, readBrandingAnswer, { method: "GET", auth: "none" }),
    downloadLogo: (logoUrl) => downloadLogo(fetch, logoUrl),
    readAll: (read) => readAllPages((from, to) => readPage(supabase, read, from, to)),
    readRange: (read, from, to) => readPage(supabase, read, from, to),
    async countRows(table, filters) {
      const query = withFilters(supabase.from(table).select("*", { count: "exact", head: true }), filters);
      const { count, error } = await query;
      if (error || typeof count !== "number") throw new AppError("LOAD_FAILED");
      return count;
    },
    async updateRows(table, column, value, fields) {
      const { error } = await supabase.from(table).update(fields).eq(column, value);
      if (error) throw new AppError("INTERNAL");
    },
    uploadFile: (upload) =>
      upload.size > PIECE_BYTES ? uploadResumable(connection, fetch, upload) : uploadWhole(supabase, upload),
    maxUploadSize: () => resumableMaxSize(connection, fetch),
    readUploadRange: async (storagePath, offset, length, signal) =>
      readStorageRange(connection, fetch, await accessToken(), { storagePath, offset, length, signal }),
    onBroadcast(topic, event, onEvent) {
      const channel = supabase
        .channel(topic, { config: { private: true } })
        .on("broadcast", { event }, (message) => onEvent(message.payload))
        .subscribe();
      return () => void supabase.removeChannel(channel);
    },
    onInsert(topic, table, onRow) {
      const channel = supabase
        .channel(topic, { config: { private: true } })
        .on("postgres_changes", { event: "INSERT", schema: "public", table }, (change) => onRow(change.new))
        .subscribe();
      return () => void supabase.removeChannel(channel);
    },
    async setSession(tokens) {
      const { error } = await supabase.auth.setSession(tokens);
      if (error) throw new AppError("BAD_SIGNATURE");
    },
    async currentUserId() {
      if (!(await supabase.auth.getSession()).data.session) return null;
      const { data, error } = await supabase.auth.getUser();
      return error ? null : (data.user?.id ?? null);
    },
    async secondFactorPassed() {
      const { data, error } = await supabase.auth.mfa.getAuthenticatorAssuranceLevel();
      if (error) return false;
      return data.nextLevel !== "aal2" || data.currentLevel === "aal2";
    },
    async verifiedTotpFactors() {
      const { data, error } = await supabase.auth.mfa.listFactors();
      if (error) return [];
      return data.totp.filter((factor) => factor.status === "verified").map((factor) => factor.id);
    },
    async enrolTotp(friendlyName) {
      const { data, error } = await supabase.auth.mfa.enroll({ factorType: "totp", friendlyName });
      if (error || data.type !== "totp") throw new AppError(error?.status === 422 ? "BAD_REQUEST" : "INTERNAL");
      return { factorId: data.id, secret: data.totp.secret, qrCode: data.totp.qr_code };
    },
    async removeFactor(factorId) {
      const { error } = await supabase.auth.mfa.unenroll({ factorId });
      if (error) throw new AppError("INTERNAL");
    },
    async verifyTotp(factorId, code) {
      const { error } = await supabase.auth.mfa.challengeAndVerify({ factorId, code });
      return !error;
    },
    async readRow(table, columns, column, value) {
      const { data, error } = await supabase.from(table).select(columns).eq(column, value).maybeSingle();
      if (error) throw new AppError("LOAD_FAILED");
      return data;
    },
    async callProcedure(name, args) {
      const { data, error } = await supabase.rpc(name, args);
      // A procedure that finds no such record says so with P0002.
      if (error) throw new AppError(error.code === "P0002" ? "NOT_FOUND" : "INTERNAL");
      return data;
    },
    async logSessionEnd(event) {
      const { error } = await supabase.rpc("log_session_end", { p_event: event });
      if (error) throw new AppError("INTERNAL");
    },
    logExport: (record) => logExport((args) => supabase.rpc("log_export", args), record),
    async signOut() {
      await supabase.auth.signOut({ scope: "local" });
    },
    disconnect() {
      if (!connected) return;
      connected = false;
      void supabase.auth.stopAutoRefresh();
      void supabase.removeAllChannels();
      releaseOrigin();
    },
  };
}

async function readPage(supabase: SupabaseClient, read: TableRead, from: number, to: number): Promise<unknown[]> {
  let query = withFilters(supabase.from(read.table).select(read.columns), read.filters ?? []);
  if (read.search) query = query.or(containsAnyFilter(read.search.columns, read.search.text));
  for (const entry of pagingOrder(read)) query = query.order(entry.column, { ascending: entry.ascending ?? true });
  const { data, error } = await query.range(from, to);
  if (error || !Array.isArray(data)) throw new AppError("LOAD_FAILED");
  return data;
}

function withFilters<Query extends { filter(column: string, operator: string, value: unknown): Query }>(
  query: Query,
  filters: readonly TableFilter[],
): Query {
  let filtered = query;
  for (const { column, operator, value } of filters) filtered = filtered.filter(column, operator, value);
  return filtered;
}

async function uploadWhole(supabase: SupabaseClient, upload: ResumableUpload): Promise<void> {
  const bytes = await upload.readPiece(0, upload.size);
  upload.onProgress?.(0);
  const { error } = await supabase.storage
    .from(upload.bucketName)
    .uploadToSignedUrl(upload.objectName, upload.signedToken, new Blob([bytes as BlobPart], { type: upload.contentType }), {
      contentType: upload.contentType,
      upsert: false,
    });
  if (upload.signal?.aborted) throw upload.signal.reason;
  if (error) throw isTooLargeMessage(error.message) ? new AppError("UPLOAD_TOO_LARGE") : storageFailure();
  upload.onProgress?.(upload.size);
}
