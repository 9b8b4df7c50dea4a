// Saving a built file where the user chooses, then recording the export on the company server.
import { previewCacheSave } from "../host/commands";
import { extensionsFor, saveFailure, savedFileName, saveGeneratedFile } from "../host/save-file";
import type { ExportRecord } from "../server/export-log";
import { LOG_FAILED } from "./export-texts";

/** The file to save: its bytes, or an entry of the host's preview cache with its fingerprint. */
export type SaveSource = { bytes: Uint8Array } | { previewHandle: string; sha256: string };

export interface SaveRequest {
  fileName: string;
  source: SaveSource;
  filterName: string;
  exportType: string;
  promptId: string | null;
}

export interface SaveDeps {
  logExport(record: ExportRecord): Promise<void>;
  deviceId: string | null;
}

export type SaveOutcome =
  | { status: "cancelled" }
  | { status: "saved"; path: string; fileName: string; sha256: string; logged: boolean; warning: string | null };

/** Fails only with an `AppError` whose message is shown; a save the server could not record still counts. */
export async function saveExport(request: SaveRequest, deps: SaveDeps): Promise<SaveOutcome> {
  const saved = await saveSource(request);
  if (saved === null) return { status: "cancelled" };
  let logged = true;
  try {
    await deps.logExport({
      promptId: request.promptId,
      exportType: request.exportType,
      fileName: saved.fileName,
      sha256: saved.sha256,
      deviceId: deps.deviceId,
    });
  } catch {
    logged = false;
  }
  return {
    status: "saved",
    ...saved,
    logged,
    warning: logged ? null : LOG_FAILED,
  };
}

async function saveSource(request: SaveRequest) {
  const { source } = request;
  if ("bytes" in source) {
    return saveGeneratedFile(source.bytes, request.fileName, request.filterName, request.exportType);
  }
  let path: string | null;
  try {
    path = await previewCacheSave(source.previewHandle, request.fileName, request.filterName, extensionsFor(request.exportType));
  } catch (failure) {
    throw saveFailure(failure);
  }
  if (path === null) return null;
  return { path, fileName: savedFileName(path, request.fileName), sha256: source.sha256 };
}
