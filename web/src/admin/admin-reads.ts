import type { ServerClient } from "../server/server-client";
import type { ProviderRow } from "./admin-api";
import type { UsageRow } from "./usage";

// The tables the administration screens read directly, under the server's row security.

export interface DomainRow {
  id: string;
  name: string;
  group_name: string;
  enabled: boolean;
  default_tier: string;
  sort_order: number;
}

export interface RouteRow {
  id: string;
  scope: string;
  scope_id: string | null;
  provider_id: string;
  model: string;
  classifier_provider_id: string | null;
  classifier_model: string | null;
  max_output_tokens: number | null;
  temperature: number | null;
}

export interface PriceRow {
  id: string;
  provider: string;
  model_id: string | null;
  display_name: string;
  tier: string;
  classifier: boolean;
  input_per_mtok: number | null;
  cached_input_per_mtok: number | null;
  output_per_mtok: number | null;
}

export interface BudgetRow {
  id: string;
  scope: string;
  scope_id: string | null;
  daily_tokens: number | null;
  user_daily_tokens: number | null;
  monthly_cost_limit: number | null;
  currency: string;
  alert_pcts: number[];
  limit_action: string;
}

const all = <T>(server: ServerClient, table: string, columns: string, order: string, uniqueKey = "id") =>
  server.readAll({ table, columns, order: [{ column: order }], uniqueKey }) as Promise<T[]>;

export const readDomains = (server: ServerClient) =>
  all<DomainRow>(server, "domains", "id,name,group_name,enabled,default_tier,sort_order", "sort_order");

export interface DomainPolicyRow {
  domain_id: string;
  active: boolean;
  policy_json: { exports?: unknown };
  created_at: string;
}

/** The export kinds of each domain's newest active policy. */
export async function readDomainExports(server: ServerClient): Promise<Map<string, string[]>> {
  const rows = await all<DomainPolicyRow>(server, "domain_policies", "id,domain_id,policy_json,active,created_at", "created_at");
  const exports = new Map<string, string[]>();
  for (const row of rows.filter((r) => r.active)) {
    const kinds = Array.isArray(row.policy_json?.exports) ? row.policy_json.exports.filter((k): k is string => typeof k === "string") : [];
    exports.set(row.domain_id, kinds); // ordered by creation, so the newest stays
  }
  return exports;
}

export const readProviders = (server: ServerClient) =>
  all<ProviderRow>(server, "ai_providers", "id,provider,label,base_url,key_last4,status,last_tested_at,last_message,created_at", "created_at");

export const readRoutes = (server: ServerClient) =>
  all<RouteRow>(server, "ai_routes", "id,scope,scope_id,provider_id,model,classifier_provider_id,classifier_model,max_output_tokens,temperature", "scope");

export const readPrices = (server: ServerClient) =>
  all<PriceRow>(server, "model_prices", "id,provider,model_id,display_name,tier,classifier,input_per_mtok,cached_input_per_mtok,output_per_mtok", "provider");

export const readBudgets = (server: ServerClient) =>
  all<BudgetRow>(server, "budgets", "id,scope,scope_id,daily_tokens,user_daily_tokens,monthly_cost_limit,currency,alert_pcts,limit_action", "scope");

/** Usage rows from `fromDay` on, read in pages. */
export const readUsage = (server: ServerClient, fromDay: string) =>
  server.readAll({
    table: "usage_daily",
    columns: "day,user_id,domain_id,provider,model,prompts,input_tokens,output_tokens,cached_tokens,cost_usd",
    order: [{ column: "day" }, { column: "user_id" }, { column: "domain_id" }, { column: "provider" }],
    uniqueKey: "model",
    filters: [{ column: "day", operator: "gte", value: fromDay }],
  }) as Promise<UsageRow[]>;

export async function readUsdInrRate(server: ServerClient): Promise<number> {
  const rows = (await server.readAll({ table: "tenant_settings", columns: "id,usd_inr_rate", order: [{ column: "id" }], uniqueKey: "id" })) as Array<{ usd_inr_rate: number | string }>;
  return rows[0] ? Number(rows[0].usd_inr_rate) : 88;
}
