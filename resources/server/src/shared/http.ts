import { CODES, type Code } from './codes.js';

// Answers as every function gives them: JSON, readable from the page's origin, {"ok": true, …} on success and
// {"ok": false, "error": {"code", "message"}} on failure.
const CORS = {
  'access-control-allow-origin': '*',
  'access-control-allow-headers': 'authorization, x-client-info, apikey, content-type, accept, x-corvaneai-setup-secret',
  'access-control-allow-methods': 'GET, POST, OPTIONS',
};

export const MAX_BODY_BYTES = 1024 * 1024;

export const CORS_HEADERS: Readonly<Record<string, string>> = CORS;

export const success = (fields: Record<string, unknown>) =>
  Response.json({ ok: true, ...fields }, { headers: CORS });

export function failure(code: Code, status: number = CODES[code][0], fields: Record<string, unknown> = {}): Response {
  return Response.json({ ok: false, error: { code, message: CODES[code][1] }, ...fields }, { status, headers: CORS });
}

// Wraps a handler with the preflight answer and turns an unexpected throw into INTERNAL.
export function serve(handler: (request: Request) => Promise<Response>): (request: Request) => Promise<Response> {
  return async (request) => {
    if (request.method === 'OPTIONS') return new Response(null, { status: 204, headers: CORS });
    try {
      return await handler(request);
    } catch (error) {
      console.error(error);
      return failure('INTERNAL');
    }
  };
}

// The request's JSON object body, or null when it is missing, too large or not an object.
export async function jsonObject(request: Request, maxBytes: number = MAX_BODY_BYTES): Promise<Record<string, unknown> | null> {
  const text = await request.text();
  if (new TextEncoder().encode(text).length > maxBytes) return null;
  try {
    const value = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}
