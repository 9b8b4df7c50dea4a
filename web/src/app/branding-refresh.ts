import { pngDataUrlToBase64Url } from "../host/png-data-url";
import type { BrandingAnswer } from "../server/branding-answer";
import type { ServerClient } from "../server/server-client";
import type { AppStore } from "./app-state";
import { readCachedBranding, writeCachedBranding, type BrandingRecord } from "./branding";
import { APP_VERSION } from "./version";

export const BRANDING_REFRESH_MS = 43_200_000;

export interface WindowShell {
  setWindowTitle(title: string): Promise<void>;
  setWindowIcon(pngB64: string): Promise<void>;
  syncShortcuts(name: string, pngB64: string): Promise<void>;
  /** The application's own logo as a PNG data address. */
  appLogo(): Promise<string>;
}

/** A refreshed branding, ready to show; `logoAvailable` is false when neither a download nor the cache gave one. */
export interface FetchedBranding {
  answer: BrandingAnswer;
  record: BrandingRecord;
  logoAvailable: boolean;
}

/** Asks the server for its branding and its logo; nothing changes on the screen yet. */
export async function fetchBranding(client: ServerClient): Promise<FetchedBranding> {
  const answer = await client.getBranding();
  const record = (logoDataUrl: string | null, logoVersion: number): BrandingRecord => ({
    companyName: answer.companyName,
    appDisplayName: answer.appDisplayName,
    logoDataUrl,
    logoVersion,
    version: APP_VERSION,
  });
  if (answer.logoUrl === null) return { answer, record: record(null, answer.logoVersion), logoAvailable: true };
  const cached = readCachedBranding();
  if (cached?.logoDataUrl && cached.logoVersion === answer.logoVersion) {
    return { answer, record: record(cached.logoDataUrl, cached.logoVersion), logoAvailable: true };
  }
  const downloaded = await client.downloadLogo(answer.logoUrl).catch(() => null);
  if (downloaded) return { answer, record: record(downloaded, answer.logoVersion), logoAvailable: true };
  if (cached?.logoDataUrl) return { answer, record: record(cached.logoDataUrl, cached.logoVersion), logoAvailable: true };
  return { answer, record: record(null, 0), logoAvailable: false };
}

/** Shows a fetched branding: the cache, the state (and so the document title), the window and the shortcuts. */
export async function applyBranding(fetched: FetchedBranding, store: AppStore, shell: WindowShell): Promise<void> {
  const { record, logoAvailable } = fetched;
  writeCachedBranding(record);
  store.set({ branding: record });
  await shell.setWindowTitle(record.appDisplayName).catch(() => {});
  if (!logoAvailable) return;
  const logo = record.logoDataUrl ?? (await shell.appLogo().catch(() => null));
  const pngB64 = logo === null ? null : pngDataUrlToBase64Url(logo);
  if (pngB64 === null) return;
  await shell.setWindowIcon(pngB64).catch(() => {});
  await shell.syncShortcuts(record.appDisplayName, pngB64).catch(() => {});
}
