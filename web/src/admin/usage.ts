// Token use and cost from "usage_daily", summed for today or this month and grouped by domain, user or model;
// costs are shown in INR through the company's USD-INR rate. Days are calendar days in India, as the server
// counts them.

export interface UsageRow {
  day: string;
  user_id: string;
  domain_id: string;
  provider: string;
  model: string;
  prompts: number;
  input_tokens: number;
  output_tokens: number;
  cached_tokens: number;
  cost_usd: number | string;
}

export type UsagePeriod = "today" | "month";
export type UsageGrouping = "domain" | "user" | "model";

export interface UsageLine {
  key: string;
  prompts: number;
  tokens: number;
  costInr: number;
}

const INDIA_OFFSET_MS = (5 * 60 + 30) * 60_000;

/** Today's date in India as "YYYY-MM-DD". */
export const indiaDay = (now: Date) => new Date(now.getTime() + INDIA_OFFSET_MS).toISOString().slice(0, 10);

/** The first day of the period that holds `now`, in India. */
export function periodStart(period: UsagePeriod, now: Date): string {
  const today = indiaDay(now);
  return period === "today" ? today : `${today.slice(0, 8)}01`;
}

const groupKey = (row: UsageRow, grouping: UsageGrouping) =>
  grouping === "domain" ? row.domain_id : grouping === "user" ? row.user_id : `${row.provider}/${row.model}`;

/** The rows of the period summed per group, the largest cost first. */
export function summarise(rows: readonly UsageRow[], period: UsagePeriod, grouping: UsageGrouping, usdInrRate: number, now: Date): UsageLine[] {
  const from = periodStart(period, now);
  const to = indiaDay(now);
  const lines = new Map<string, UsageLine>();
  for (const row of rows) {
    if (row.day < from || row.day > to) continue;
    const key = groupKey(row, grouping);
    const line = lines.get(key) ?? { key, prompts: 0, tokens: 0, costInr: 0 };
    line.prompts += Number(row.prompts);
    line.tokens += Number(row.input_tokens) + Number(row.output_tokens);
    line.costInr += Number(row.cost_usd) * usdInrRate;
    lines.set(key, line);
  }
  return [...lines.values()].sort((a, b) => b.costInr - a.costInr || a.key.localeCompare(b.key));
}

const INR = new Intl.NumberFormat("en-IN", { style: "currency", currency: "INR", maximumFractionDigits: 2 });

export const formatInr = (amount: number) => INR.format(amount);
