import { readStoredJson, writeStoredJson } from "../lib/local-store";
import { APP_VERSION } from "./version";

export const BRANDING_KEY = "cva.branding.v1";
const PNG_DATA_PREFIX = "data:image/png;base64,";

export interface BrandingRecord {
  companyName: string;
  appDisplayName: string;
  logoDataUrl: string | null;
  logoVersion: number;
  version: string;
}

export const DEFAULT_BRANDING: BrandingRecord = Object.freeze({
  companyName: "Halvreth",
  appDisplayName: "Corvane AI",
  logoDataUrl: null,
  logoVersion: 0,
  version: APP_VERSION,
});

function isBrandingRecord(value: unknown): value is BrandingRecord {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return (
    typeof record.companyName === "string" &&
    typeof record.appDisplayName === "string" &&
    (record.logoDataUrl === null ||
      (typeof record.logoDataUrl === "string" && record.logoDataUrl.startsWith(PNG_DATA_PREFIX))) &&
    typeof record.logoVersion === "number" &&
    Number.isFinite(record.logoVersion) &&
    typeof record.version === "string"
  );
}

/** The cached branding, carrying the running version; null when absent or malformed. */
export function readCachedBranding(): BrandingRecord | null {
  const stored = readStoredJson(BRANDING_KEY);
  if (!isBrandingRecord(stored)) return null;
  return {
    companyName: stored.companyName,
    appDisplayName: stored.appDisplayName,
    logoDataUrl: stored.logoDataUrl,
    logoVersion: stored.logoVersion,
    version: APP_VERSION,
  };
}

export function writeCachedBranding(record: BrandingRecord): void {
  writeStoredJson(BRANDING_KEY, { ...record, version: APP_VERSION });
}
