import type { ProvisionTarget } from "./targets";
import { RUN_STEP_TITLES } from "./setup-texts";

// The progress display of one provisioning run, fed by the host's progress messages.

const PLANS: Readonly<Record<ProvisionTarget["kind"], readonly string[]>> = {
  supabase_cloud: ["supabase_access", "organization", "create_project", "wait_project", "api_keys", "migrations",
    "auth_config", "server_config", "deploy_functions", "health_check"],
  supabase_cloud_existing: ["api_keys", "migrations", "auth_config", "server_config", "deploy_functions", "health_check"],
  self_hosted: ["connect", "migrations", "server_config", "check_functions", "check_auth", "health_check"],
};
const STATUSES = ["active", "done", "failed"] as const;

export type RowStatus = "waiting" | (typeof STATUSES)[number];

export interface ProgressRow {
  step: string;
  title: string;
  status: RowStatus;
  detail: string | null;
}

export interface RunProgress {
  rows: ProgressRow[];
  done: number;
  total: number;
}

export interface ProgressEvent {
  step: string;
  status: (typeof STATUSES)[number];
  done: number;
  total: number;
  detail: string | null;
}

export function startProgress(kind: ProvisionTarget["kind"]): RunProgress {
  const plan = PLANS[kind];
  return {
    rows: plan.map((step) => ({ step, title: RUN_STEP_TITLES[step] ?? step, status: "waiting", detail: null })),
    done: 0,
    total: plan.length,
  };
}

const isCount = (value: unknown): value is number => typeof value === "number" && Number.isSafeInteger(value) && value >= 0;

/** A progress message as the host sends it; anything else is null. */
export function readProgressEvent(message: unknown): ProgressEvent | null {
  if (typeof message !== "object" || message === null) return null;
  const { step, status, done, total, detail } = message as Record<string, unknown>;
  const known = typeof step === "string" && (STATUSES as readonly unknown[]).includes(status);
  if (!known || !isCount(done) || !isCount(total) || done > total) return null;
  if (detail !== null && typeof detail !== "string") return null;
  return { step, status: status as ProgressEvent["status"], done, total, detail };
}

/** The display after one message; a message about a step outside the plan changes nothing. */
export function applyProgress(progress: RunProgress, message: unknown): RunProgress {
  const event = readProgressEvent(message);
  if (!event || !progress.rows.some((row) => row.step === event.step)) return progress;
  return {
    rows: progress.rows.map((row) =>
      row.step === event.step ? { ...row, status: event.status, detail: event.status === "done" ? null : event.detail } : row,
    ),
    done: event.done,
    total: event.total,
  };
}
