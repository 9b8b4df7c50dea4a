import type { SetupStateView } from "../host/commands";

export const HOSTING_TILES = ["company", "supabase", "aws", "azure", "google_cloud", "other_cloud"] as const;
export type HostingTile = (typeof HOSTING_TILES)[number];

/** Where the wizard stands in the page. */
export interface SetupProgress {
  step: number;
  tile: HostingTile | null;
  view: SetupStateView | null;
}

export function newSetup(): SetupProgress {
  return { step: 1, tile: null, view: null };
}

/** Resumes the wizard from the host's setup state; a step outside 1 to 5 counts as 1. */
export function resumeSetup(view: SetupStateView): SetupProgress {
  const step = Number.isInteger(view.wizardStep) && view.wizardStep >= 1 && view.wizardStep <= 5 ? view.wizardStep : 1;
  return { step, tile: null, view };
}
