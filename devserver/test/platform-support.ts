import { request as httpsRequest } from 'node:https';
import { createHash, randomBytes } from 'node:crypto';
import type { TestServer } from './support.js';

// A fetch that reaches every https host name on the stand-in's one port, as the host's client does with
// libcurl's connect-to: the connection goes to 127.0.0.1 while the TLS name and the Host header stay the URL's.
// Redirects are never followed.
export function fetchVia(port: number): typeof fetch {
  return async (input, init) => {
    const request = new Request(input, init);
    const url = new URL(request.url);
    const body = request.body ? Buffer.from(await request.arrayBuffer()) : undefined;
    return new Promise<Response>((resolve, reject) => {
      const outgoing = httpsRequest({
        host: '127.0.0.1', port, servername: url.hostname, method: request.method, path: `${url.pathname}${url.search}`,
        headers: { ...Object.fromEntries(request.headers), host: url.host }, signal: request.signal,
      }, (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (chunk: Buffer) => chunks.push(chunk));
        let ended = false;
        res.on('error', reject);
        res.on('close', () => ended || reject(new Error('the connection closed before the answer ended')));
        res.on('end', () => {
          ended = true;
          const headers = new Headers();
          for (const [name, value] of Object.entries(res.headers)) {
            if (value !== undefined) headers.set(name, Array.isArray(value) ? value.join(', ') : value);
          }
          const status = res.statusCode ?? 500;
          resolve(new Response([101, 204, 304].includes(status) ? null : Buffer.concat(chunks), { status, headers }));
        });
      });
      outgoing.on('error', reject);
      outgoing.end(body);
    });
  };
}

export interface Answer { status: number; headers: Headers; text: string; body: any }

// One JSON request to any of the stand-in's hosts.
export function caller(server: TestServer) {
  const viaFetch = fetchVia(server.port);
  return async (method: string, url: string, init: { token?: string; body?: unknown; headers?: Record<string, string> } = {}): Promise<Answer> => {
    const headers: Record<string, string> = { ...init.headers };
    if (init.token) headers.authorization = `Bearer ${init.token}`;
    if (init.body !== undefined && !headers['content-type']) headers['content-type'] = 'application/json';
    const body = init.body === undefined ? undefined : typeof init.body === 'string' || init.body instanceof Uint8Array ? init.body : JSON.stringify(init.body);
    const response = await viaFetch(url, { method, headers, body: body as string | Uint8Array | undefined });
    const text = await response.text();
    let parsed: unknown = null;
    try {
      parsed = text === '' ? null : JSON.parse(text);
    } catch {
      parsed = null;
    }
    return { status: response.status, headers: response.headers, text, body: parsed };
  };
}

export const MANAGEMENT = 'https://api.supabase.com';
export const BROKER = 'https://auth-broker.halvreth.example/corvane-ai/supabase/auth';
export const FEED = 'https://www.halvreth.example/corvane-ai/updates';
export const SELF_HOSTED = 'https://supabase.company.example';

export const sha256 = (text: string) => createHash('sha256').update(text).digest('hex');
export const base64url = (bytes: Buffer) => bytes.toString('base64url');
export const newSecret = () => base64url(randomBytes(32));
