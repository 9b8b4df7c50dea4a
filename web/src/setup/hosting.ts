import type { HostingTile } from "./setup-progress";

/** The guide shipped for each hosting choice, and the provider console the host may open for it. */
export const HOSTING_HELP: Readonly<Record<HostingTile, { guide: string; providerSite: string | null }>> = {
  company: { guide: "server_company", providerSite: null },
  supabase: { guide: "server_supabase", providerSite: null },
  aws: { guide: "server_aws", providerSite: "aws" },
  azure: { guide: "server_azure", providerSite: "azure" },
  google_cloud: { guide: "server_google_cloud", providerSite: "google_cloud" },
  other_cloud: { guide: "server_other_cloud", providerSite: null },
};
