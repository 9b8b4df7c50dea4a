// The department domains: the fixed catalogue and the server's rows that name and enable them.

export const TIERS = ["premium", "standard", "economy"] as const;
export type Tier = (typeof TIERS)[number];

export const DOMAIN_GROUPS = [
  { group: "Corporate / Office", codes: ["ADM", "HR", "FIN", "SMB", "PUR", "SCM", "PPC", "LRA"] },
  { group: "Manufacturing Plant", codes: ["PRD", "QQV", "RND", "WHS", "ENG", "EHS", "FAC"] },
  { group: "Common (Office & Plant)", codes: ["SEC", "ITS", "HKP", "CAN"] },
] as const;

export const DOMAIN_CODES: readonly string[] = DOMAIN_GROUPS.flatMap((entry) => entry.codes);

const PREMIUM = new Set(["PRD", "QQV", "RND", "ENG", "LRA"]);
const ECONOMY = new Set(["FAC", "SEC", "HKP", "CAN"]);

export const TIER_DEFAULTS: Readonly<Record<Tier, { dailyTokens: number; maxOutputTokens: number }>> = {
  premium: { dailyTokens: 150_000, maxOutputTokens: 4_096 },
  standard: { dailyTokens: 100_000, maxOutputTokens: 3_072 },
  economy: { dailyTokens: 50_000, maxOutputTokens: 2_048 },
};

export function defaultTier(code: string): Tier {
  return PREMIUM.has(code) ? "premium" : ECONOMY.has(code) ? "economy" : "standard";
}

export interface Domain {
  id: string;
  name: string;
  groupName: string;
  enabled: boolean;
  tier: Tier;
  dailyTokens: number;
}

/** The rows of the table "domains" that the page can use, in `sort_order` order. */
export function domainsFromRows(rows: readonly unknown[]): Domain[] {
  const kept: { domain: Domain; order: number }[] = [];
  for (const row of rows) {
    if (typeof row !== "object" || row === null) continue;
    const r = row as Record<string, unknown>;
    if (typeof r.id !== "string" || typeof r.name !== "string") continue;
    const tier = r.default_tier ?? defaultTier(r.id);
    if (!TIERS.includes(tier as Tier)) continue;
    const dailyTokens = Number.isSafeInteger(r.default_daily_tokens)
      ? (r.default_daily_tokens as number)
      : TIER_DEFAULTS[tier as Tier].dailyTokens;
    kept.push({
      domain: {
        id: r.id,
        name: r.name,
        groupName: typeof r.group_name === "string" ? r.group_name : "",
        enabled: r.enabled !== false,
        tier: tier as Tier,
        dailyTokens,
      },
      order: typeof r.sort_order === "number" ? r.sort_order : Number.MAX_SAFE_INTEGER,
    });
  }
  return kept.sort((a, b) => a.order - b.order).map((entry) => entry.domain);
}
