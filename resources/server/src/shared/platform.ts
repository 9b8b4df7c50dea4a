// The project's own services, reached with the keys the runtime gives every function.

function key(name: string, legacyName: string): string {
  const keys = Deno.env.get(name);
  if (keys) {
    try {
      const value = JSON.parse(keys).default;
      if (typeof value === 'string' && value !== '') return value;
    } catch {
      // A malformed key list falls back to the legacy key below.
    }
  }
  return Deno.env.get(legacyName) ?? '';
}

const baseUrl = () => (Deno.env.get('SUPABASE_URL') ?? '').replace(/\/+$/, '');
export const publishableKey = () => key('SUPABASE_PUBLISHABLE_KEYS', 'SUPABASE_ANON_KEY');
const secretKey = () => key('SUPABASE_SECRET_KEYS', 'SUPABASE_SERVICE_ROLE_KEY');

export interface ServiceAnswer {
  status: number;
  // The parsed JSON body (null for an empty one).
  body: unknown;
}

// The auth service answers errors as {"code": "<error_code>", "message"} only to callers that name this API
// version; without it the code is the HTTP status and the text is under "msg".
const AUTH_API_VERSION = '2024-01-01';

async function call(path: string, init: { method: string; key: string; token?: string; body?: unknown }): Promise<ServiceAnswer> {
  const response = await fetch(`${baseUrl()}${path}`, {
    method: init.method,
    headers: {
      apikey: init.key,
      authorization: `Bearer ${init.token ?? init.key}`,
      'content-type': 'application/json',
      'x-supabase-api-version': AUTH_API_VERSION,
    },
    body: init.body === undefined ? undefined : JSON.stringify(init.body),
  });
  const text = await response.text();
  let body: unknown = null;
  try {
    body = text === '' ? null : JSON.parse(text);
  } catch {
    body = text;
  }
  return { status: response.status, body };
}

// A service procedure in the database, with the secret key.
export const rpc = (name: string, args: Record<string, unknown>) =>
  call(`/rest/v1/rpc/${name}`, { method: 'POST', key: secretKey(), body: args });

// A procedure called as the signed-in user whose access token this is, so row security and the procedure's own
// checks see that user.
export const rpcAsUser = (token: string, name: string, args: Record<string, unknown>) =>
  call(`/rest/v1/rpc/${name}`, { method: 'POST', key: publishableKey(), token, body: args });

// The auth service as a client with the publishable key (optionally as a signed-in user).
export const auth = (method: string, path: string, body?: unknown, token?: string) =>
  call(`/auth/v1/${path}`, { method, key: publishableKey(), token, body });

// The auth service's administration API, with the secret key.
export const authAdmin = (method: string, path: string, body?: unknown) =>
  call(`/auth/v1/admin/${path}`, { method, key: secretKey(), body });

export const isSuccess = (answer: ServiceAnswer) => answer.status >= 200 && answer.status < 300;

// A broadcast to the members of a private realtime channel, with the secret key.
export const broadcast = (topic: string, event: string, payload: Record<string, unknown>) =>
  call('/realtime/v1/api/broadcast', { method: 'POST', key: secretKey(), body: { messages: [{ topic, event, payload, private: true }] } });

// The storage service with the secret key: signing uploads, removing objects.
export const storage = (method: string, path: string, body?: unknown) =>
  call(`/storage/v1/${path}`, { method, key: secretKey(), body });

// A stored object's bytes as a stream, read with the secret key.
export const readObject = (bucket: string, name: string) =>
  fetch(`${baseUrl()}/storage/v1/object/${bucket}/${name.split('/').map(encodeURIComponent).join('/')}`, {
    headers: { apikey: secretKey(), authorization: `Bearer ${secretKey()}` },
  });
