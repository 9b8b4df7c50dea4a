import type { ServerClient } from "../server/server-client";

// The tables of the records, security and appearance sections, read under the server's row security.

export interface TenantSettings {
  lockout_threshold: number;
  idle_timeout_min: number;
  session_max_hours: number;
  allow_copy: boolean;
  upload_max_mb: number;
  allowed_types: string[];
  admin_approved_pcs_only: boolean;
  log_retention_days: number;
  answer_retention_days: number;
}

export interface DeviceRow {
  device_id: string;
  device_name: string;
  os_version: string;
  app_version: string;
  last_seen_at: string | null;
  admin_allowed: boolean;
  released_at: string | null;
}

export interface LegalHoldRow {
  id: string;
  filter: { tables?: string[]; userId?: string; domainId?: string; after?: string; before?: string };
  reason: string;
  created_at: string;
  released_at: string | null;
}

export interface NoticeRow {
  id: string;
  title: string;
  body: string;
  domain_id: string | null;
  expires_at: string | null;
  ended_at: string | null;
}

export interface NotificationRow {
  id: number;
  type: string;
  title: string;
  body: string | null;
  created_at: string;
  read_at: string | null;
}

export interface BrandingRow {
  company_name: string;
  app_display_name: string;
  logo_version: number;
  approved_version: string | null;
}

const all = <T>(server: ServerClient, table: string, columns: string, order: string, uniqueKey: string, ascending = true) =>
  server.readAll({ table, columns, order: [{ column: order, ascending }], uniqueKey }) as Promise<T[]>;

export async function readTenantSettings(server: ServerClient): Promise<TenantSettings | null> {
  const rows = await all<TenantSettings>(server, "tenant_settings",
    "id,lockout_threshold,idle_timeout_min,session_max_hours,allow_copy,upload_max_mb,allowed_types,admin_approved_pcs_only,log_retention_days,answer_retention_days",
    "id", "id");
  return rows[0] ?? null;
}

export const readDevices = (server: ServerClient) =>
  all<DeviceRow>(server, "devices", "device_id,device_name,os_version,app_version,last_seen_at,admin_allowed,released_at", "device_name", "device_id");

export const readLegalHolds = (server: ServerClient) =>
  all<LegalHoldRow>(server, "legal_holds", "id,filter,reason,created_at,released_at", "created_at", "id", false);

export const readNotices = (server: ServerClient) =>
  all<NoticeRow>(server, "notices", "id,title,body,domain_id,created_at,expires_at,ended_at", "created_at", "id", false);

export const readNotificationRules = (server: ServerClient) =>
  all<{ type: string; enabled: boolean }>(server, "notification_rules", "type,enabled", "type", "type");

export const readNotifications = (server: ServerClient) =>
  all<NotificationRow>(server, "notifications", "id,type,title,body,created_at,read_at", "id", "id", false);

export async function readBrandingRow(server: ServerClient): Promise<BrandingRow | null> {
  const rows = await all<BrandingRow>(server, "branding", "id,company_name,app_display_name,logo_version,approved_version", "id", "id");
  return rows[0] ?? null;
}
