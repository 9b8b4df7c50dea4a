import { isObject } from '../http/body.js';
import { err, ok, type Result } from '../result.js';

// Delays and failures that tests inject into requests whose path begins with a given prefix.
export interface Fault {
  id: number;
  path: string;
  method: string | null;
  delayMs: number;
  status: number | null;
  body: string;
  drop: boolean;
  remaining: number;
}

const MAX_DELAY_MS = 600_000;

export class Faults {
  private faults: Fault[] = [];
  private nextId = 1;

  add(fields: unknown): Result<number> {
    if (!isObject(fields) || typeof fields.path !== 'string' || !fields.path.startsWith('/')) return err('path must begin with /');
    const delayMs = fields.delayMs ?? 0;
    if (typeof delayMs !== 'number' || !Number.isInteger(delayMs) || delayMs < 0 || delayMs > MAX_DELAY_MS) {
      return err(`delayMs must be a whole number up to ${MAX_DELAY_MS}`);
    }
    const status = fields.status ?? null;
    if (status !== null && (typeof status !== 'number' || !Number.isInteger(status) || status < 200 || status > 599)) {
      return err('status must be an HTTP status');
    }
    const times = fields.times ?? Infinity;
    if (times !== Infinity && (typeof times !== 'number' || !Number.isInteger(times) || times < 1)) return err('times must be at least 1');
    const body = fields.body === undefined ? '' : typeof fields.body === 'string' ? fields.body : JSON.stringify(fields.body);
    const method = typeof fields.method === 'string' ? fields.method.toUpperCase() : null;
    const id = this.nextId++;
    this.faults.push({ id, path: fields.path, method, delayMs, status, body, drop: fields.drop === true, remaining: times as number });
    return ok(id);
  }

  clear(): void {
    this.faults = [];
  }

  // The first fault that applies to this request, counted as used.
  take(method: string, path: string): Fault | null {
    const fault = this.faults.find((f) => path.startsWith(f.path) && (f.method === null || f.method === method));
    if (!fault) return null;
    fault.remaining -= 1;
    if (fault.remaining <= 0) this.faults = this.faults.filter((f) => f !== fault);
    return fault;
  }
}
