import { randomBytes } from "node:crypto";
import { HostFailure, integerArg, notAllowed, optionalTextArg, textArg, utf8Length, type HostCall } from "./failure";

export interface Organisation {
  slug: string;
  name: string;
}

export interface Project {
  ref: string;
  name: string;
  status: string;
}

/** The setup state record as the host stores it, secrets included. */
export type SetupRecord = Record<string, unknown>;

const SECRET_KEYS = ["supabaseAccess", "dbPassword", "serviceKey", "setupSecret"];
const VIEW_KEYS = [
  "v", "wizardStep", "provider", "organizationSlug", "projectName", "createRequestedAt", "projectRef", "region",
  "serverUrl", "backendUrl", "publishableKey", "completedSteps", "adminUsername",
];
const PLANS: Record<string, { fields: string[]; steps: string[] }> = {
  supabase_cloud: {
    fields: ["organizationSlug", "projectName", "clientSlug"],
    steps: ["supabase_access", "organization", "create_project", "wait_project", "api_keys", "migrations",
      "auth_config", "server_config", "deploy_functions", "health_check"],
  },
  supabase_cloud_existing: {
    fields: ["projectRef", "clientSlug"],
    steps: ["api_keys", "migrations", "auth_config", "server_config", "deploy_functions", "health_check"],
  },
  self_hosted: {
    fields: ["serverUrl", "serviceKey", "clientSlug"],
    steps: ["connect", "migrations", "server_config", "check_functions", "check_auth", "health_check"],
  },
};
const UPDATE_STEPS = ["migrations", "server_config", "deploy_functions", "health_check"];
const ACCESS_TOKEN = /^[a-z]{3}_[A-Za-z0-9]+$/;

/** A new state, as the wizard has it made before its first credential or step. */
export function newSetupRecord(): SetupRecord {
  return { v: 1, wizardStep: 2, provider: null };
}

export interface ProvisioningOptions {
  organizations: Organisation[];
  projects: Project[];
  /** The company server that a run ends with. */
  server: { backendUrl: string; publishableKey: string };
  serverVersion: string;
}

/**
 * The wizard's commands. The state record stands for the protected file and so outlives page reloads; a
 * credential given while no state exists is held in memory only, as the host does.
 */
export class FakeProvisioning {
  record: SetupRecord | null;
  private memoryAccess: unknown = null;

  constructor(record: SetupRecord | null, readonly options: ProvisioningOptions) {
    this.record = record;
  }

  restart(): void {
    this.memoryAccess = null;
  }

  private stored(): SetupRecord {
    if (!this.record) throw notAllowed();
    return this.record;
  }

  private storeAccess(access: unknown): void {
    if (this.record) this.record.supabaseAccess = access;
    else this.memoryAccess = access;
  }

  private hasAccess(): boolean {
    return (this.record?.supabaseAccess ?? this.memoryAccess ?? null) !== null;
  }

  private progressOf(call: HostCall, steps: string[]): (step: string, status: string, done: number) => void {
    const send = call.channel("onProgress");
    return (step, status, done) => send({ step, status, done, total: steps.length, detail: null });
  }

  readonly commands: Record<string, (call: HostCall) => unknown> = {
    provision_state_load: () => {
      if (!this.record) return null;
      const view: Record<string, unknown> = {};
      for (const key of VIEW_KEYS) if (key in this.record && !SECRET_KEYS.includes(key)) view[key] = this.record[key];
      return view;
    },
    provision_setup_secret: () => {
      const record = this.stored();
      if (typeof record.setupSecret !== "string") record.setupSecret = randomBytes(32).toString("base64url");
      return record.setupSecret;
    },
    provision_mark_step: (call) => {
      const step = integerArg(call, "wizardStep");
      const adminUsername = optionalTextArg(call, "adminUsername");
      const record = this.stored();
      if (step < 1 || step > 5) throw notAllowed();
      record.wizardStep = step;
      if (adminUsername !== null) record.adminUsername = adminUsername;
      return null;
    },
    provision_clear: () => {
      this.record = null;
      return null;
    },
    provision_forget_supabase_access: () => {
      if (this.record) delete this.record.supabaseAccess;
      this.memoryAccess = null;
      return null;
    },
    provision_oauth_begin: () => {
      this.storeAccess({ kind: "oauth" });
      return { organizations: this.options.organizations };
    },
    provision_oauth_cancel: () => null,
    provision_use_access_token: (call) => {
      const token = textArg(call, "token");
      const bytes = utf8Length(token);
      if (!ACCESS_TOKEN.test(token) || bytes < 24 || bytes > 204) throw new HostFailure("INVALID_CODE");
      this.storeAccess({ kind: "personal_token" });
      return { organizations: this.options.organizations };
    },
    provision_list_projects: () => {
      if (!this.record || !this.hasAccess()) throw new HostFailure("SUPABASE_ACCESS_NEEDED");
      return this.options.projects;
    },
    provision_run: (call) => {
      const target = call.args.target;
      const record = this.stored();
      const kind = typeof target === "object" && target !== null ? (target as Record<string, unknown>).kind : null;
      const plan = typeof kind === "string" ? PLANS[kind] : undefined;
      if (!plan || !plan.fields.every((field) => typeof (target as Record<string, unknown>)[field] === "string")) {
        throw notAllowed();
      }
      const report = this.progressOf(call, plan.steps);
      const completed = Array.isArray(record.completedSteps) ? (record.completedSteps as string[]) : [];
      plan.steps.forEach((step, index) => {
        if (completed.includes(step)) return report(step, "done", index + 1);
        report(step, "active", index);
        completed.push(step);
        report(step, "done", index + 1);
      });
      Object.assign(record, { provider: kind, completedSteps: completed, ...this.options.server });
      return { ...this.options.server };
    },
    provision_update_server: (call) => {
      optionalTextArg(call, "serviceKey");
      const report = this.progressOf(call, UPDATE_STEPS);
      UPDATE_STEPS.forEach((step, index) => {
        report(step, "active", index);
        report(step, "done", index + 1);
      });
      return { serverVersion: this.options.serverVersion };
    },
  };
}
