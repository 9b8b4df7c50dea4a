import { createHash } from 'node:crypto';
import type { IncomingHttpHeaders } from 'node:http';

// Every request the stand-in received, for tests to read back. Secrets never stand in it in the clear: the
// values of credential headers and of credential members of JSON bodies are replaced by their SHA-256.
export interface LoggedRequest {
  seq: number;
  host: string;
  method: string;
  path: string;
  query: string;
  headers: Record<string, string>;
  body: string;
}

const SECRET_HEADERS = new Set(['authorization', 'apikey', 'cookie', 'x-corvaneai-setup-secret']);
const SECRET_MEMBERS = new Set([
  'db_pass', 'password', 'level2Password', 'code', 'codeVerifier', 'code_verifier', 'refreshToken', 'refresh_token',
  'accessToken', 'access_token', 'client_secret', 'secret', 'setupSecret',
]);
const MAX_LOGGED_BODY = 64 * 1024;
const MAX_ENTRIES = 2000;

const secretDigest = (value: string) => `sha256:${createHash('sha256').update(value).digest('hex')}`;

function redactJson(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(redactJson);
  if (typeof value !== 'object' || value === null) return value;
  return Object.fromEntries(Object.entries(value).map(([key, member]) =>
    [key, SECRET_MEMBERS.has(key) && typeof member === 'string' ? secretDigest(member) : redactJson(member)]));
}

// At most MAX_LOGGED_BODY characters of the body as text, credentials replaced first.
function loggedBody(headers: IncomingHttpHeaders, body: Buffer): string {
  return redactedBody(headers, body).slice(0, MAX_LOGGED_BODY);
}

function redactedBody(headers: IncomingHttpHeaders, body: Buffer): string {
  const type = String(headers['content-type'] ?? '');
  const text = body.subarray(0, MAX_LOGGED_BODY * 4).toString('utf8');
  if (type.includes('json')) {
    try {
      return JSON.stringify(redactJson(JSON.parse(body.toString('utf8'))));
    } catch {
      return text;
    }
  }
  if (type.includes('x-www-form-urlencoded')) {
    const form = new URLSearchParams(body.toString('utf8'));
    for (const [key, value] of [...form]) if (SECRET_MEMBERS.has(key)) form.set(key, secretDigest(value));
    return form.toString();
  }
  return text;
}

export class RequestLog {
  private entries: LoggedRequest[] = [];
  private seq = 0;

  record(host: string, method: string, url: URL, headers: IncomingHttpHeaders, body: Buffer): void {
    const shown: Record<string, string> = {};
    for (const [name, value] of Object.entries(headers)) {
      if (value === undefined) continue;
      const text = Array.isArray(value) ? value.join(', ') : value;
      shown[name] = SECRET_HEADERS.has(name) ? secretDigest(text) : text;
    }
    this.seq += 1;
    this.entries.push({ seq: this.seq, host, method, path: url.pathname, query: url.search, headers: shown, body: loggedBody(headers, body) });
    if (this.entries.length > MAX_ENTRIES) this.entries.shift();
  }

  list(filter: { host?: string | null; path?: string | null; since?: number }): LoggedRequest[] {
    return this.entries.filter((e) => (!filter.host || e.host === filter.host) && (!filter.path || e.path.startsWith(filter.path))
      && e.seq > (filter.since ?? 0));
  }

  clear(): void {
    this.entries = [];
  }
}
