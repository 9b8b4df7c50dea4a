import { randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { isCanonicalBackendUrl } from "./connection";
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

const VIEW_KEYS = [
  "v", "wizardStep", "provider", "organizationSlug", "projectName", "createRequestedAt", "projectRef", "region",
  "serverUrl", "backendUrl", "publishableKey", "completedSteps", "adminUsername",
];
const PLANS: Record<string, string[]> = {
  supabase_cloud: ["supabase_access", "organization", "create_project", "wait_project", "api_keys", "migrations",
    "auth_config", "server_config", "deploy_functions", "health_check"],
  supabase_cloud_existing: ["api_keys", "migrations", "auth_config", "server_config", "deploy_functions", "health_check"],
  self_hosted: ["connect", "migrations", "server_config", "check_functions", "check_auth", "health_check"],
};
/** Steps that depend on the project or the server; a change of either repeats them. */
const PROJECT_STEPS = ["create_project", "wait_project", ...PLANS.supabase_cloud_existing!];
const SERVER_STEPS = PLANS.self_hosted!;
const UPDATE_STEPS = {
  cloud: ["migrations", "deploy_functions", "server_config"],
  selfHosted: ["connect", "migrations", "server_config"],
};
const CLOUD_PROJECT_URL = /^https:\/\/[a-z0-9]{20}\.supabase\.co$/;
const ACCESS_TOKEN = /^[a-z]{3}_[A-Za-z0-9]+$/;
const CLIENT_SLUG = /^[a-z0-9][a-z0-9-]{1,39}$/;
const PROJECT_REF = /^[a-z0-9]{1,63}$/;
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;
const SERVICE_KEY = /^[\x21-\x7e]{20,4096}$/;
const NEW_STATE_STEP = 2;
const CANCEL_POLL_MS = 20;

/** The server bundle that ships with the application: its migrations and functions are the run's items. */
const BUNDLE = JSON.parse(
  readFileSync(fileURLToPath(new URL("../../../resources/server/manifest.json", import.meta.url)), "utf8"),
) as { migrations: unknown[]; functions: unknown[] };
const ITEMS: Record<string, { label: string; count: number }> = {
  migrations: { label: "Migration", count: BUNDLE.migrations.length },
  deploy_functions: { label: "Function", count: BUNDLE.functions.length },
};

/** The detail texts a step sends as it works through the bundle's items ("Migration 1 of 6", …). */
function itemDetails(step: string): string[] {
  const items = ITEMS[step];
  return items ? Array.from({ length: items.count }, (_, index) => `${items.label} ${index + 1} of ${items.count}`) : [];
}

/** A new state, as the wizard has it made before its first credential or step. */
export function newSetupRecord(): SetupRecord {
  return { v: 1, wizardStep: NEW_STATE_STEP, provider: null };
}

export interface ProvisioningOptions {
  organizations: Organisation[];
  projects: Project[];
  /** The company server that a run ends with. */
  server: { backendUrl: string; publishableKey: string };
  serverVersion: string;
  /** The saved connection's backend address, which an update works from; null without a saved connection. */
  savedBackendUrl: () => string | null;
}

/** What a test can make a run or a sign-in do. */
export interface ProvisioningScript {
  /** The first run that reaches this step fails there with the code, after the step's first "active" event. */
  failAt?: { step: string; code: string; afterItems?: number } | null;
  /** How long each step works, so that a test can watch a run or end the page in its middle. */
  stepMs?: number;
  /** One step that works longer than the others, after its last "active" event. */
  slowStep?: { step: string; ms: number };
  /** How long the browser takes to come back to a sign-in; a cancel ends the wait. */
  browserMs?: number;
}

/**
 * The wizard's commands. The state record stands for the protected file and so outlives page reloads; a
 * credential given while no state exists is held in memory only, as the host does. Runs and the commands that
 * change the state take one lock, so a run that a reload left running finishes before the next one starts.
 */
export class FakeProvisioning {
  record: SetupRecord | null;
  script: ProvisioningScript = {};
  /** Each target a run was given, with the progress it sent. */
  readonly runs: Array<{ target: unknown; events: unknown[] }> = [];
  private memoryAccess: unknown = null;
  private cancelled = false;
  private lock: Promise<unknown> = Promise.resolve();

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

  private completed(record: SetupRecord): string[] {
    if (!Array.isArray(record.completedSteps)) record.completedSteps = [];
    return record.completedSteps as string[];
  }

  private storeAccess(access: unknown): void {
    if (!this.record) {
      this.memoryAccess = access;
      return;
    }
    this.record.supabaseAccess = access;
    this.record.provider = "supabase_cloud";
    const completed = this.completed(this.record);
    if (!completed.includes("supabase_access")) completed.push("supabase_access");
  }

  private hasAccess(): boolean {
    return (this.record?.supabaseAccess ?? this.memoryAccess ?? null) !== null;
  }

  private locked<T>(work: () => Promise<T> | T): Promise<T> {
    const run = this.lock.then(work, work);
    this.lock = run.catch(() => {});
    return run;
  }

  private async waitForBrowser(): Promise<void> {
    this.cancelled = false;
    const until = Date.now() + (this.script.browserMs ?? 0);
    while (Date.now() < until) {
      await sleep(CANCEL_POLL_MS);
      if (this.cancelled) throw new HostFailure("CANCELLED");
    }
  }

  readonly commands: Record<string, (call: HostCall) => unknown> = {
    provision_state_load: () => {
      if (!this.record) return null;
      const view: Record<string, unknown> = {};
      // Every key is written, an absent value as null, as the host's record always has them.
      for (const key of VIEW_KEYS) view[key] = this.record[key] ?? (key === "completedSteps" ? [] : null);
      return view;
    },
    provision_setup_secret: () =>
      this.locked(() => {
        const record = this.stored();
        if (typeof record.setupSecret !== "string") record.setupSecret = randomBytes(32).toString("base64url");
        return record.setupSecret;
      }),
    // Makes the state when there is none yet: the wizard's first mark is what creates it.
    provision_mark_step: (call) => {
      const step = integerArg(call, "wizardStep");
      const adminUsername = optionalTextArg(call, "adminUsername");
      if (step < 1 || step > 5) throw notAllowed();
      if (adminUsername !== null && !/^[a-z0-9][a-z0-9._-]{2,31}$/.test(adminUsername)) throw notAllowed();
      return this.locked(() => {
        if (!this.record) {
          this.record = newSetupRecord();
          if (this.memoryAccess !== null) this.storeAccess(this.memoryAccess);
        }
        this.record.wizardStep = Math.max(Number(this.record.wizardStep), step);
        if (adminUsername !== null) this.record.adminUsername = adminUsername;
        return null;
      });
    },
    provision_clear: () =>
      this.locked(() => {
        this.record = null;
        return null;
      }),
    provision_forget_supabase_access: () =>
      this.locked(() => {
        if (this.record) {
          this.record.supabaseAccess = null;
          this.record.serviceKey = null;
          this.record.completedSteps = this.completed(this.record).filter((s) => s !== "supabase_access" && s !== "connect");
        }
        this.memoryAccess = null;
        return null;
      }),
    provision_oauth_begin: async () => {
      await this.waitForBrowser();
      await this.locked(() => this.storeAccess({ kind: "oauth" }));
      return { organizations: this.options.organizations };
    },
    provision_oauth_cancel: () => {
      this.cancelled = true;
      return null;
    },
    provision_use_access_token: async (call) => {
      const token = textArg(call, "token");
      const bytes = utf8Length(token);
      if (!ACCESS_TOKEN.test(token) || bytes < 24 || bytes > 204) throw new HostFailure("INVALID_CODE");
      await this.locked(() => this.storeAccess({ kind: "personal_token" }));
      return { organizations: this.options.organizations };
    },
    provision_list_projects: () =>
      this.locked(() => {
        if (!this.record || !this.hasAccess()) throw new HostFailure("SUPABASE_ACCESS_NEEDED");
        return this.options.projects;
      }),
    provision_run: (call) => {
      const send = call.channel("onProgress");
      return this.locked(() => this.run(call.args.target, send));
    },
    provision_update_server: (call) => {
      const serviceKey = optionalTextArg(call, "serviceKey");
      const send = call.channel("onProgress");
      return this.locked(() => {
        const backendUrl = this.options.savedBackendUrl();
        if (backendUrl === null) throw notAllowed();
        const cloud = CLOUD_PROJECT_URL.test(backendUrl);
        if (cloud ? !this.hasAccess() : !serviceKey) throw new HostFailure("SUPABASE_ACCESS_NEEDED");
        if (!cloud && !SERVICE_KEY.test(serviceKey!)) throw new HostFailure("INVALID_CODE");
        const steps = cloud ? UPDATE_STEPS.cloud : UPDATE_STEPS.selfHosted;
        steps.forEach((step, done) => {
          const total = steps.length;
          send({ step, status: "active", done, total, detail: null });
          for (const detail of itemDetails(step)) send({ step, status: "active", done, total, detail });
          send({ step, status: "done", done: done + 1, total, detail: null });
        });
        return { serverVersion: this.options.serverVersion };
      });
    },
  };

  // The runner: the target is checked and recorded, then each step of its plan is verified or run, reporting
  // on the channel as the host does.
  private async run(target: unknown, send: (event: unknown) => void) {
    this.cancelled = false;
    const record = this.stored();
    const fields = checkedTarget(target);
    const events: unknown[] = [];
    this.runs.push({ target, events });
    const report = (event: unknown) => {
      events.push(event);
      send(event);
    };
    const completed = this.completed(record);
    const drop = (steps: string[]) => {
      record.completedSteps = completed.filter((step) => !steps.includes(step));
    };
    if (fields.kind === "self_hosted") {
      if (record.provider !== "self_hosted" || record.serverUrl !== fields.serverUrl) {
        Object.assign(record, { backendUrl: null, publishableKey: null });
        drop(SERVER_STEPS);
      }
      Object.assign(record, { provider: "self_hosted", serverUrl: fields.serverUrl, serviceKey: fields.serviceKey });
    } else {
      if (!record.supabaseAccess || !completed.includes("supabase_access")) throw new HostFailure("SUPABASE_ACCESS_NEEDED");
      if (fields.kind === "supabase_cloud_existing" && record.projectRef !== fields.projectRef) {
        Object.assign(record, { projectRef: fields.projectRef, backendUrl: null, publishableKey: null });
        drop(PROJECT_STEPS);
      }
      record.provider = "supabase_cloud";
    }
    if (typeof record.setupSecret !== "string") record.setupSecret = randomBytes(32).toString("base64url");

    const plan = PLANS[fields.kind]!;
    const total = plan.length;
    let done = 0;
    for (const step of plan) {
      if (this.cancelled) {
        report({ step, status: "failed", done, total, detail: null });
        throw new HostFailure("CANCELLED");
      }
      if (this.completed(record).includes(step)) {
        done += 1;
        report({ step, status: "done", done, total, detail: null });
        continue;
      }
      let detail: string | null = null;
      const active = (text: string | null) => {
        detail = text;
        report({ step, status: "active", done, total, detail });
      };
      active(null);
      const failure = this.script.failAt?.step === step ? this.script.failAt : null;
      for (const [index, text] of itemDetails(step).entries()) {
        if (failure && index >= (failure.afterItems ?? 0)) break;
        active(text);
      }
      const slow = this.script.slowStep?.step === step ? this.script.slowStep.ms : 0;
      await sleep(slow || (this.script.stepMs ?? 0));
      if (failure) {
        this.script.failAt = null;
        report({ step, status: "failed", done, total, detail });
        throw new HostFailure(failure.code);
      }
      this.finishStep(record, step, fields);
      this.completed(record).push(step);
      done += 1;
      report({ step, status: "done", done, total, detail: null });
    }
    return { backendUrl: record.backendUrl, publishableKey: record.publishableKey };
  }

  // What a finished step leaves in the state.
  private finishStep(record: SetupRecord, step: string, target: Record<string, string>): void {
    if (step === "organization") record.organizationSlug = target.organizationSlug;
    if (step === "create_project") {
      Object.assign(record, {
        projectName: target.projectName, createRequestedAt: Math.floor(Date.now() / 1000),
        projectRef: this.options.projects[0]?.ref ?? "abcdefghijklmnopqrst", region: "ap-south-1", dbPassword: null,
      });
    }
    if (step === "health_check" || step === "check_functions") Object.assign(record, this.options.server);
  }
}

function checkedTarget(target: unknown): Record<string, string> & { kind: string } {
  const invalid = () => new HostFailure("INVALID_CODE");
  if (typeof target !== "object" || target === null) throw invalid();
  const fields = target as Record<string, unknown>;
  const text = (key: string) => {
    const value = fields[key];
    if (typeof value !== "string") throw invalid();
    return value;
  };
  const kind = text("kind");
  if (!(kind in PLANS) || !CLIENT_SLUG.test(text("clientSlug"))) throw invalid();
  if (kind === "supabase_cloud") {
    const name = text("projectName");
    const organization = text("organizationSlug");
    if (name.length < 1 || [...name].length > 256 || CONTROL.test(name) || organization === "" || CONTROL.test(organization)) {
      throw invalid();
    }
  }
  if (kind === "supabase_cloud_existing" && !PROJECT_REF.test(text("projectRef"))) throw invalid();
  if (kind === "self_hosted" && (!isCanonicalBackendUrl(text("serverUrl")) || !SERVICE_KEY.test(text("serviceKey")))) {
    throw invalid();
  }
  return fields as Record<string, string> & { kind: string };
}
