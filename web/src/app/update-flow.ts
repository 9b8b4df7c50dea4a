import type { AppInfo, AvailableUpdate } from "../host/commands";
import { isNewerVersion } from "../lib/version-compare";
import { waitAtMost } from "../lib/wait-at-most";
import type { ScreenTicket } from "./generation";
import { APP_VERSION } from "./version";

/** This build installs itself from the maker's web site. */
export const BUILD_FLAVOUR: "website" | "store" = "website";
const UPDATE_CHECK_WAIT_MS = 15_000;

export interface UpdateHost {
  appInfo(): Promise<AppInfo>;
  updateCheck(): Promise<AvailableUpdate | null>;
  updateInstall(version: string): Promise<void>;
}

/**
 * Installs the version the company's administrators approved when it is newer than this one and the update
 * feed offers exactly it. True once the installer runs: it replaces the application.
 */
export async function runUpdateFlow(approvedVersion: string | null, host: UpdateHost, ticket: ScreenTicket): Promise<boolean> {
  if (BUILD_FLAVOUR !== "website") return false;
  if (approvedVersion === null || !isNewerVersion(approvedVersion, APP_VERSION)) return false;
  const info = await host.appInfo().catch(() => null);
  if (info?.installKind !== "per_user_nsis") return false;
  const offered = await waitAtMost(host.updateCheck(), UPDATE_CHECK_WAIT_MS);
  if (!offered.answered || offered.value?.version !== approvedVersion) return false;
  if (!ticket.isCurrent()) return false;
  ticket.set({ updatingTo: approvedVersion });
  try {
    await host.updateInstall(approvedVersion);
    return true;
  } catch {
    ticket.set({ updatingTo: null });
    return false;
  }
}
