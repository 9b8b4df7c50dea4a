import type { SetupStateView } from "../host/commands";

export const HOSTING_TILES = ["company", "supabase", "aws", "azure", "google_cloud", "other_cloud"] as const;
export type HostingTile = (typeof HOSTING_TILES)[number];

/** Where the wizard stands in the page. */
export interface SetupProgress {
  step: number;
  tile: HostingTile | null;
  view: SetupStateView | null;
}

export const LAST_STEP = 5;
/** From this step on the server exists and the wizard works with it. */
export const ADMIN_STEP = 4;

export function newSetup(): SetupProgress {
  return { step: 1, tile: null, view: null };
}

/** Supabase's cloud, or a self-hosted stack wherever it runs. */
export function isCloudTile(tile: HostingTile): boolean {
  return tile === "supabase";
}

/** The hosting choice the host's state still tells: the kind of server, though not which provider's machine. */
function tileOfProvider(provider: string | null): HostingTile | null {
  if (provider === "supabase_cloud") return "supabase";
  if (provider === "self_hosted") return "company";
  return null;
}

/** Resumes the wizard from the host's setup state; a step outside 1 to 5 counts as 1. */
export function resumeSetup(view: SetupStateView): SetupProgress {
  const valid = Number.isInteger(view.wizardStep) && view.wizardStep >= 1 && view.wizardStep <= LAST_STEP;
  return { step: valid ? view.wizardStep : 1, tile: tileOfProvider(view.provider), view };
}

/** The company server the state names, once provisioning has made it. */
export function serverOfView(view: SetupStateView | null): { backendUrl: string; publishableKey: string } | null {
  if (!view?.backendUrl || !view.publishableKey) return null;
  return { backendUrl: view.backendUrl, publishableKey: view.publishableKey };
}
