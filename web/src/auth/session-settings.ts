export const UPLOAD_TYPES = ["pdf", "docx", "xlsx", "pptx", "txt", "csv", "png", "jpg"] as const;
export type UploadType = (typeof UPLOAD_TYPES)[number];

/** The company's session policy as the page applies it. */
export interface SessionSettings {
  idleTimeoutMin: number;
  sessionMaxHours: number;
  allowCopy: boolean;
  allowedTypes: readonly UploadType[];
  uploadMaxMb: number;
}

export const DEFAULT_SESSION_SETTINGS: SessionSettings = Object.freeze({
  idleTimeoutMin: 15,
  sessionMaxHours: 12,
  allowCopy: false,
  allowedTypes: UPLOAD_TYPES,
  uploadMaxMb: 50,
});
