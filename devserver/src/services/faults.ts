import { isObject } from '../http/body.js';
import { err, ok, type Result } from '../result.js';

// Delays and failures that tests inject into requests whose path begins with a given prefix, optionally only on
// one of the stand-in's host names. A sequence of statuses answers one request each, in order (null lets that
// request through), as an upload meets 503, 503, 204.
export interface Fault {
  id: number;
  path: string;
  host: string | null;
  method: string | null;
  delayMs: number;
  status: number | null;
  statuses: (number | null)[] | null;
  used: number;
  body: string;
  headers: Record<string, string>;
  drop: boolean;
  // The request is served (its side effect happens) and then the connection is cut instead of answered.
  dropAfter: boolean;
  // A streamed answer is cut once its body has held this text.
  cutAfter: string | null;
  // The request is served (its side effect happens) and then its answer is never sent, the connection left open.
  holdAfter: boolean;
  // "answer": nothing is ever sent; "body": the head and a part of the body are sent, the rest never.
  stall: 'answer' | 'body' | null;
  redirect: string | null;
  oversize: { bytes: number; chunked: boolean } | null;
  remaining: number;
}

const MAX_DELAY_MS = 600_000;
const MAX_OVERSIZE_BYTES = 64 * 1024 * 1024;
const DEFAULT_OVERSIZE_BYTES = 8 * 1024 * 1024 + 1;

const isStatus = (value: unknown): value is number =>
  typeof value === 'number' && Number.isInteger(value) && value >= 200 && value <= 599;

function parseOversize(value: unknown): Result<Fault['oversize']> {
  if (value === undefined || value === false) return ok(null);
  if (value === true) return ok({ bytes: DEFAULT_OVERSIZE_BYTES, chunked: false });
  if (!isObject(value)) return err('oversize must be true or {bytes, chunked}');
  const bytes = value.bytes ?? DEFAULT_OVERSIZE_BYTES;
  if (typeof bytes !== 'number' || !Number.isInteger(bytes) || bytes < 2 || bytes > MAX_OVERSIZE_BYTES) {
    return err(`oversize.bytes must be a whole number from 2 to ${MAX_OVERSIZE_BYTES}`);
  }
  return ok({ bytes, chunked: value.chunked === true });
}

function parseHeaders(value: unknown): Result<Record<string, string>> {
  if (value === undefined) return ok({});
  if (!isObject(value) || !Object.values(value).every((v) => typeof v === 'string')) return err('headers must map names to texts');
  return ok(value as Record<string, string>);
}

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
    if (status !== null && !isStatus(status)) return err('status must be an HTTP status');
    const statuses = fields.statuses ?? null;
    if (statuses !== null && (!Array.isArray(statuses) || statuses.length === 0 || !statuses.every((s) => s === null || isStatus(s)))) {
      return err('statuses must be a list of HTTP statuses or nulls');
    }
    const times = fields.times ?? (statuses ? statuses.length : Infinity);
    if (times !== Infinity && (typeof times !== 'number' || !Number.isInteger(times) || times < 1)) return err('times must be at least 1');
    const host = fields.host ?? null;
    if (host !== null && typeof host !== 'string') return err('host must be a host name');
    const stall = fields.stall === true ? 'answer' : fields.stall ?? null;
    if (stall !== null && stall !== 'answer' && stall !== 'body') return err('stall must be true, "answer" or "body"');
    const redirect = fields.redirect ?? null;
    if (redirect !== null && (typeof redirect !== 'string' || redirect === '')) return err('redirect must be an address');
    const cutAfter = fields.cutAfter ?? null;
    if (cutAfter !== null && (typeof cutAfter !== 'string' || cutAfter === '')) return err('cutAfter must be a text');
    const oversize = parseOversize(fields.oversize);
    if (!oversize.ok) return oversize;
    const headers = parseHeaders(fields.headers);
    if (!headers.ok) return headers;
    const body = fields.body === undefined ? '' : typeof fields.body === 'string' ? fields.body : JSON.stringify(fields.body);
    const method = typeof fields.method === 'string' ? fields.method.toUpperCase() : null;
    const id = this.nextId++;
    this.faults.push({
      id, path: fields.path, host: host === null ? null : host.toLowerCase(), method, delayMs, status, statuses, used: 0, body,
      headers: headers.value, drop: fields.drop === true, dropAfter: fields.dropAfter === true,
      holdAfter: fields.holdAfter === true, cutAfter, stall,
      redirect: redirect as string | null, oversize: oversize.value, remaining: times as number,
    });
    return ok(id);
  }

  clear(): void {
    this.faults = [];
  }

  // The first fault that applies to this request, counted as used.
  take(method: string, path: string, host = ''): Fault | null {
    const fault = this.faults.find((f) => path.startsWith(f.path) && (f.method === null || f.method === method)
      && (f.host === null || f.host === host));
    if (!fault) return null;
    fault.remaining -= 1;
    if (fault.remaining <= 0) this.faults = this.faults.filter((f) => f !== fault);
    if (!fault.statuses) return fault;
    const status = fault.statuses[fault.used % fault.statuses.length];
    fault.used += 1;
    return { ...fault, status };
  }
}
