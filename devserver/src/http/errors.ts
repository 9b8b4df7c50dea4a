// Every failure the stand-in answers, shaped as the service it stands in for shapes it.

export interface HttpAnswer {
  status: number;
  headers?: Record<string, string>;
  body?: string | Buffer;
}

export interface AuthError {
  status: number;
  code: string;
  message: string;
  extra?: Record<string, unknown>;
}

export interface RestError {
  status: number;
  code: string;
  message: string;
  details?: string | null;
  hint?: string | null;
  headers?: Record<string, string>;
}

export const authError = (status: number, code: string, message: string, extra?: Record<string, unknown>): AuthError =>
  ({ status, code, message, extra });

export const restError = (status: number, code: string, message: string, details: string | null = null): RestError =>
  ({ status, code, message, details, hint: null });

export function json(status: number, value: unknown, headers: Record<string, string> = {}): HttpAnswer {
  return { status, headers: { 'content-type': 'application/json; charset=utf-8', ...headers }, body: JSON.stringify(value) };
}

export const AUTH_API_VERSION = '2024-01-01';

// Whether the caller named an auth API version of 2024-01-01 or later, as the client sends on every call.
export function wantsVersionedErrors(header: string | string[] | undefined): boolean {
  const value = typeof header === 'string' ? header.trim() : '';
  return /^\d{4}-\d{2}-\d{2}$/.test(value) && Date.parse(`${value}T00:00:00Z`) >= Date.parse(`${AUTH_API_VERSION}T00:00:00Z`);
}

// The auth service's error in the shape the caller asked for: {"code": "<error_code>", "message"} under the
// 2024-01-01 version, else the older {"code": <status>, "error_code", "msg"}.
export function authErrorAnswer(error: AuthError, versioned: boolean): HttpAnswer {
  if (!versioned) return json(error.status, { code: error.status, error_code: error.code, msg: error.message, ...error.extra });
  return json(error.status, { code: error.code, message: error.message, ...error.extra },
    { 'x-supabase-api-version': AUTH_API_VERSION });
}

export function restErrorAnswer(error: RestError): HttpAnswer {
  return json(error.status, { code: error.code, message: error.message, details: error.details ?? null, hint: error.hint ?? null },
    error.headers);
}

// The API gateway's own refusal of a missing or unknown project key, before any service sees the request.
export function apiKeyRefusal(missing: boolean): HttpAnswer {
  return missing
    ? json(401, { message: 'No API key found in request', hint: 'No `apikey` request header or url param was found.' })
    : json(401, { message: 'Invalid API key', hint: 'Double check your Supabase `anon` or `service_role` API key.' });
}

export interface StorageError {
  status: number;
  code: string;
  error: string;
  message: string;
}

export const storageError = (status: number, code: string, error: string, message: string): StorageError =>
  ({ status, code, error, message });

// Storage answers every client error with HTTP 400 and names the error's own status as text in `statusCode`.
export const storageHttpStatus = (error: StorageError) => (error.status >= 500 ? error.status : 400);

export const storageErrorBody = (error: StorageError) =>
  JSON.stringify({ statusCode: String(error.status), code: error.code, error: error.error, message: error.message });

export function storageErrorAnswer(error: StorageError): HttpAnswer {
  return { status: storageHttpStatus(error), headers: { 'content-type': 'application/json; charset=utf-8' }, body: storageErrorBody(error) };
}
