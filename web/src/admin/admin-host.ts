import { appInfo, deviceInfo, updateCheck, type AppInfo, type AvailableUpdate } from "../host/commands";
import { saveGeneratedFile, type SavedFile } from "../host/save-file";

/** A table export the page's document builders make, handed in by the app (Excel and PDF). */
export type TableDocumentBuilder = (format: "xlsx" | "pdf", title: string, headings: string[], rows: string[][]) => Promise<Uint8Array>;

/** A stored upload as the preview dock takes it. */
export type UploadToPreview = {
  id: string;
  fileName: string;
  sizeBytes: number;
  sha256: string;
  storagePath: string;
};

/** What the administration screens ask of the host application. */
export interface AdminHost {
  appInfo(): Promise<AppInfo>;
  /** This PC's id as the company server knows it. */
  deviceId(): Promise<string>;
  updateCheck(): Promise<AvailableUpdate | null>;
  saveFile(bytes: Uint8Array, suggestedName: string, filterName: string, extension: string): Promise<SavedFile | null>;
  buildTable?: TableDocumentBuilder;
  /** Shows an upload in the preview dock, given by the app. */
  previewUpload?(upload: UploadToPreview): void;
  /** This PC's desktop notifications for administrators: the preference, read and set by the app. */
  desktopNotifications?: { enabled(): boolean; set(enabled: boolean): void };
  /** Calls `listener` whenever a new notification arrives for the administrators; returns the way to stop. */
  onNotificationArrived?(listener: () => void): () => void;
}

export const hostCommands: AdminHost = {
  appInfo,
  deviceId: async () => (await deviceInfo()).deviceId,
  updateCheck,
  saveFile: saveGeneratedFile,
};
