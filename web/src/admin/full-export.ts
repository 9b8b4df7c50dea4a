import type { TableRead } from "../server/paged-read";
import type { ServerClient } from "../server/server-client";
import type { AdminHost } from "./admin-host";
import type { SavedFile } from "../host/save-file";

// The full data export: every table the administrators may read, whole, in one JSON file. Each table is read
// in pages in a stable order, so the file holds each row once.

const read = (table: string, uniqueKey = "id", order: TableRead["order"] = []): TableRead => ({ table, columns: "*", order, uniqueKey });

export const EXPORTED_TABLES: readonly TableRead[] = [
  read("tenant_settings"), read("branding"), read("domains"), read("domain_policies"), read("profiles"),
  read("devices", "device_id"), read("ai_providers"), read("ai_routes"), read("model_prices"), read("budgets"),
  read("usage_daily", "model", [{ column: "day" }, { column: "user_id" }, { column: "domain_id" }, { column: "provider" }]),
  read("prompt_log"), read("upload_log"), read("export_log"), read("login_events"), read("admin_audit"),
  read("deletion_log"), read("legal_holds"), read("notices"), read("notifications"), read("notification_rules", "type"),
];

export async function fullDataExport(server: ServerClient, host: AdminHost, now = new Date()): Promise<SavedFile | null> {
  const tables: Record<string, unknown[]> = {};
  for (const table of EXPORTED_TABLES) tables[table.table] = await server.readAll(table);
  const document = { exportedAt: now.toISOString(), backendUrl: server.connection.backendUrl, tables };
  const bytes = new TextEncoder().encode(JSON.stringify(document, null, 1));
  return host.saveFile(bytes, `company-data-${now.toISOString().slice(0, 10)}.json`, "JSON", "json");
}
