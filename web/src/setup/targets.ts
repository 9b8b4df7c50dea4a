import { FIELD_LIMITS } from "./field-limits";
import { SETUP_TEXTS } from "./setup-texts";

// What `provision_run` is given, built from the administrator's choice and the company's name.

export type ProvisionTarget =
  | { kind: "supabase_cloud"; organizationSlug: string; projectName: string; clientSlug: string }
  | { kind: "supabase_cloud_existing"; projectRef: string; clientSlug: string }
  | { kind: "self_hosted"; serverUrl: string; serviceKey: string; clientSlug: string };

export type Checked<T> = { ok: true; value: T } | { ok: false; message: string };

const FALLBACK_SLUG = "company";
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/u;
const SERVICE_KEY = /^[\x21-\x7e]+$/;

/** The company's short name for the server: lowercase letters and digits joined by single hyphens. */
export function clientSlugOf(companyName: string): string {
  const words = companyName
    .normalize("NFKD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .split(/[^a-z0-9]+/)
    .filter((word) => word !== "");
  const slug = words.join("-").slice(0, FIELD_LIMITS.clientSlug).replace(/-+$/, "");
  return slug.length >= 2 ? slug : FALLBACK_SLUG;
}

/** The suggested name of a new cloud project. */
export function defaultProjectName(companyName: string): string {
  return `${companyName.trim()} Corvane AI`.slice(0, FIELD_LIMITS.projectName).trim();
}

function checkedCompany(companyName: string): Checked<string> {
  return companyName.trim() === ""
    ? { ok: false, message: SETUP_TEXTS.companyNameRequired }
    : { ok: true, value: clientSlugOf(companyName) };
}

export function newProjectTarget(companyName: string, organizationSlug: string, projectName: string): Checked<ProvisionTarget> {
  const company = checkedCompany(companyName);
  if (!company.ok) return company;
  const name = projectName.trim();
  if (name === "" || [...name].length > FIELD_LIMITS.projectName || CONTROL.test(name)) {
    return { ok: false, message: SETUP_TEXTS.projectNameInvalid };
  }
  return { ok: true, value: { kind: "supabase_cloud", organizationSlug, projectName: name, clientSlug: company.value } };
}

export function existingProjectTarget(companyName: string, projectRef: string | null): Checked<ProvisionTarget> {
  const company = checkedCompany(companyName);
  if (!company.ok) return company;
  if (!projectRef) return { ok: false, message: SETUP_TEXTS.chooseProject };
  return { ok: true, value: { kind: "supabase_cloud_existing", projectRef, clientSlug: company.value } };
}

/** The server's address as typed, without surrounding space or trailing slashes; https only. */
export function serverUrlOf(typed: string): string | null {
  const text = typed.trim().replace(/\/+$/, "");
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  return url.protocol === "https:" && url.hostname !== "" ? text : null;
}

export function selfHostedTarget(companyName: string, serverUrl: string, serviceKey: string): Checked<ProvisionTarget> {
  const company = checkedCompany(companyName);
  if (!company.ok) return company;
  const address = serverUrlOf(serverUrl);
  if (!address) return { ok: false, message: SETUP_TEXTS.serverUrlInvalid };
  const bytes = new TextEncoder().encode(serviceKey).length;
  if (!SERVICE_KEY.test(serviceKey) || bytes < FIELD_LIMITS.serviceKeyMin || bytes > FIELD_LIMITS.serviceKeyMax) {
    return { ok: false, message: SETUP_TEXTS.serviceKeyInvalid };
  }
  return { ok: true, value: { kind: "self_hosted", serverUrl: address, serviceKey, clientSlug: company.value } };
}
