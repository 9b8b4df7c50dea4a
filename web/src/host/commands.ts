import { callHost, callWithProgress } from "./call";
import { toBytes } from "./binary";
import {
  asArray,
  asNumber,
  asObject,
  asString,
  asTextRecord,
  orNull,
  type JsonObject,
} from "./validate";
import { AppError } from "./app-error";

// One wrapper per host command, sending exactly the argument keys the host reads.

export type ProgressHandler = (message: unknown) => void;

export interface AppInfo {
  version: string;
  osVersion: string;
  deviceName: string;
  installKind: string;
}

export interface DeviceInfo {
  deviceId: string;
  devicePublicKey: string;
  keyScope: "machine" | "user";
}

export interface Connection {
  backendUrl: string;
  publishableKey: string;
}

export interface ParsedConnectionCode extends Connection {
  secret: string;
}

/** The secret-free setup state; the wizard reads the rest of its fields. */
export interface SetupStateView extends JsonObject {
  wizardStep: number;
  provider: string | null;
  backendUrl: string | null;
  publishableKey: string | null;
}

export interface Organisation {
  slug: string;
  name: string;
}

export interface UploadPick {
  handle: string | null;
  fileName: string;
  sizeBytes: number;
}

export interface AvailableUpdate {
  version: string;
  notes: string;
  serverVersion: string | null;
}

const ignoreProgress: ProgressHandler = () => {};
const optionalString = orNull(asString);

export async function appInfo(): Promise<AppInfo> {
  return asTextRecord(await callHost("app_info"), ["version", "osVersion", "deviceName", "installKind"]);
}

export async function deviceInfo(): Promise<DeviceInfo> {
  const info = asTextRecord(await callHost("device_info"), ["deviceId", "devicePublicKey", "keyScope"]);
  if (info.keyScope !== "machine" && info.keyScope !== "user") throw new AppError("INTERNAL");
  return { ...info, keyScope: info.keyScope };
}

export async function deviceSign(message: string): Promise<string> {
  return asString(await callHost("device_sign", { message }));
}

export async function connectionParse(code: string): Promise<ParsedConnectionCode> {
  return asTextRecord(await callHost("connection_parse", { code }), ["backendUrl", "publishableKey", "secret"]);
}

export async function connectionSave(connection: Connection): Promise<void> {
  await callHost("connection_save", {
    backendUrl: connection.backendUrl,
    publishableKey: connection.publishableKey,
  });
}

export async function connectionLoad(): Promise<Connection | null> {
  const answer = await callHost("connection_load");
  return answer === null ? null : asTextRecord(answer, ["backendUrl", "publishableKey"]);
}

export async function connectionClear(): Promise<void> {
  await callHost("connection_clear");
}

export async function connectionCodeFile(): Promise<string | null> {
  return optionalString(await callHost("connection_code_file"));
}

export async function provisionStateLoad(): Promise<SetupStateView | null> {
  const answer = await callHost("provision_state_load");
  if (answer === null) return null;
  const view = asObject(answer);
  return {
    ...view,
    wizardStep: asNumber(view.wizardStep),
    provider: optionalString(view.provider),
    backendUrl: optionalString(view.backendUrl),
    publishableKey: optionalString(view.publishableKey),
  };
}

export async function provisionSetupSecret(): Promise<string> {
  return asString(await callHost("provision_setup_secret"));
}

export async function provisionMarkStep(wizardStep: number, options: { adminUsername?: string } = {}): Promise<void> {
  const args: Record<string, unknown> = { wizardStep };
  if (options.adminUsername !== undefined) args.adminUsername = options.adminUsername;
  await callHost("provision_mark_step", args);
}

export async function provisionForgetSupabaseAccess(): Promise<void> {
  await callHost("provision_forget_supabase_access");
}

export async function provisionClear(): Promise<void> {
  await callHost("provision_clear");
}

function asOrganisations(answer: unknown): Organisation[] {
  return asArray(asObject(answer).organizations).map((item) => asTextRecord(item, ["slug", "name"]));
}

export async function provisionOauthBegin(): Promise<Organisation[]> {
  return asOrganisations(await callHost("provision_oauth_begin"));
}

export async function provisionOauthCancel(): Promise<void> {
  await callHost("provision_oauth_cancel");
}

export async function provisionUseAccessToken(token: string): Promise<Organisation[]> {
  return asOrganisations(await callHost("provision_use_access_token", { token }));
}

/** The projects, each an object the wizard reads further. */
export async function provisionListProjects(): Promise<JsonObject[]> {
  return asArray(await callHost("provision_list_projects")).map(asObject);
}

export async function provisionRun(target: JsonObject, onProgress: ProgressHandler): Promise<Connection> {
  const answer = await callWithProgress("provision_run", { target: { ...target } }, "onProgress", onProgress);
  return asTextRecord(answer, ["backendUrl", "publishableKey"]);
}

export async function provisionUpdateServer(
  options: { serviceKey?: string } = {},
  onProgress: ProgressHandler = ignoreProgress,
): Promise<{ serverVersion: string }> {
  const args: Record<string, unknown> = {};
  if (options.serviceKey !== undefined) args.serviceKey = options.serviceKey;
  return asTextRecord(await callWithProgress("provision_update_server", args, "onProgress", onProgress), [
    "serverVersion",
  ]);
}

export async function openGuide(guide: string): Promise<void> {
  await callHost("open_guide", { guide });
}

export async function openProviderSite(provider: string): Promise<void> {
  await callHost("open_provider_site", { provider });
}

export async function updateCheck(): Promise<AvailableUpdate | null> {
  const answer = await callHost("update_check");
  if (answer === null) return null;
  const update = asObject(answer);
  return {
    version: asString(update.version),
    notes: asString(update.notes),
    serverVersion: optionalString(update.serverVersion),
  };
}

export async function updateInstall(version: string): Promise<void> {
  await callHost("update_install", { version });
}

export async function sessionGet(key: string): Promise<string | null> {
  return optionalString(await callHost("session_get", { key }));
}

export async function sessionSet(key: string, value: string): Promise<void> {
  await callHost("session_set", { key, value });
}

export async function sessionRemove(key: string): Promise<void> {
  await callHost("session_remove", { key });
}

export async function sessionClear(): Promise<void> {
  await callHost("session_clear");
}

/** The saved path, or null when the user cancelled. */
export async function saveFile(
  defaultName: string,
  bytesB64: string,
  filterName: string,
  extensions: readonly string[],
): Promise<string | null> {
  return optionalString(
    await callHost("save_file", { defaultName, bytesB64, filterName, extensions: [...extensions] }),
  );
}

export async function showInFolder(path: string): Promise<void> {
  await callHost("show_in_folder", { path });
}

export async function uploadPick(extensions: readonly string[]): Promise<UploadPick | null> {
  const answer = await callHost("upload_pick", { extensions: [...extensions] });
  if (answer === null) return null;
  const pick = asObject(answer);
  return {
    handle: optionalString(pick.handle),
    fileName: asString(pick.fileName),
    sizeBytes: asNumber(pick.sizeBytes),
  };
}

/** The file's SHA-256 as lowercase hex. */
export async function uploadHash(handle: string, onProgress: ProgressHandler): Promise<string> {
  const answer = await callWithProgress("upload_hash", { handle }, "onProgress", onProgress);
  return asString(asObject(answer).sha256);
}

export async function uploadRead(handle: string, offset: number, length: number): Promise<Uint8Array> {
  return toBytes(await callHost("upload_read", { handle, offset, length }));
}

export async function uploadCancel(handle: string): Promise<void> {
  await callHost("upload_cancel", { handle });
}

export async function uploadRelease(handle: string): Promise<void> {
  await callHost("upload_release", { handle });
}

/** The new entry's handle. */
export async function previewCacheBegin(sizeBytes: number, sha256: string): Promise<string> {
  return asString(await callHost("preview_cache_begin", { sizeBytes, sha256 }));
}

/** The bytes travel as the raw request body; their place goes in headers. */
export async function previewCacheAppend(handle: string, offset: number, bytes: Uint8Array): Promise<void> {
  await callHost("preview_cache_append", bytes, { headers: { "x-handle": handle, "x-offset": String(offset) } });
}

export async function previewCacheFinish(handle: string): Promise<void> {
  await callHost("preview_cache_finish", { handle });
}

export async function previewCacheRead(handle: string, offset: number, length: number): Promise<Uint8Array> {
  return toBytes(await callHost("preview_cache_read", { handle, offset, length }));
}

export async function previewCacheSave(
  handle: string,
  defaultName: string,
  filterName: string,
  extensions: readonly string[],
): Promise<string | null> {
  return optionalString(
    await callHost("preview_cache_save", { handle, defaultName, filterName, extensions: [...extensions] }),
  );
}

export async function previewCacheRelease(handle: string): Promise<void> {
  await callHost("preview_cache_release", { handle });
}

export async function syncShortcuts(name: string, pngB64: string): Promise<void> {
  await callHost("sync_shortcuts", { name, pngB64 });
}

export async function setWindowIcon(pngB64: string): Promise<void> {
  await callHost("set_window_icon", { pngB64 });
}

