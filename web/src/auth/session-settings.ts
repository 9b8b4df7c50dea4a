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

const MAX_IDLE_MINUTES = 1_440;
const MAX_SESSION_HOURS = 168;
const MAX_UPLOAD_MB = 1_024;

function inRange(value: unknown, max: number, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 && value <= max ? value : fallback;
}

/** The policy the server sent, each value checked on its own; a value out of range keeps its default. */
export function readSessionSettings(answer: unknown): SessionSettings {
  const policy = typeof answer === "object" && answer !== null ? (answer as Record<string, unknown>) : {};
  const defaults = DEFAULT_SESSION_SETTINGS;
  return {
    idleTimeoutMin: inRange(policy.idleTimeoutMin, MAX_IDLE_MINUTES, defaults.idleTimeoutMin),
    sessionMaxHours: inRange(policy.sessionMaxHours, MAX_SESSION_HOURS, defaults.sessionMaxHours),
    allowCopy: policy.allowCopy === true,
    allowedTypes: Array.isArray(policy.allowedTypes)
      ? UPLOAD_TYPES.filter((type) => (policy.allowedTypes as unknown[]).includes(type))
      : defaults.allowedTypes,
    uploadMaxMb: inRange(policy.uploadMaxMb, MAX_UPLOAD_MB, defaults.uploadMaxMb),
  };
}
