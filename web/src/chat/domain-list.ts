import type { ServerClient } from "../server/server-client";
import { DOMAIN_CODES, DOMAIN_GROUPS, domainsFromRows, type Domain } from "./domains";

const DOMAIN_COLUMNS = "id, name, group_name, enabled, default_tier, default_daily_tokens, sort_order";

/** The catalogue's domains as the server names, orders and enables them. */
export async function loadDomains(client: ServerClient): Promise<Domain[]> {
  const rows = await client.readAll({ table: "domains", columns: DOMAIN_COLUMNS, order: [{ column: "sort_order" }], uniqueKey: "id" });
  return domainsFromRows(rows).filter((domain) => DOMAIN_CODES.includes(domain.id));
}

export interface DomainGroup {
  name: string;
  domains: Domain[];
}

const catalogueGroup = (code: string) => DOMAIN_GROUPS.find((entry) => (entry.codes as readonly string[]).includes(code))?.group ?? "";

/** The enabled domains by group, groups and domains in the server's order, as the choice list shows them. */
export function domainGroups(domains: readonly Domain[]): DomainGroup[] {
  const groups = new Map<string, Domain[]>();
  for (const domain of domains) {
    if (!domain.enabled) continue;
    const name = domain.groupName || catalogueGroup(domain.id);
    groups.set(name, [...(groups.get(name) ?? []), domain]);
  }
  return [...groups].map(([name, members]) => ({ name, domains: members }));
}
