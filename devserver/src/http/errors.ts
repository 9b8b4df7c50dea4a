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
}

export const authError = (status: number, code: string, message: string, extra?: Record<string, unknown>): AuthError =>
  ({ status, code, message, extra });

export const restError = (status: number, code: string, message: string, details: string | null = null): RestError =>
  ({ status, code, message, details, hint: null });

export function json(status: number, value: unknown, headers: Record<string, string> = {}): HttpAnswer {
  return { status, headers: { 'content-type': 'application/json; charset=utf-8', ...headers }, body: JSON.stringify(value) };
}

export const AUTH_API_VERSION = '2024-01-01';

export function authErrorAnswer(error: AuthError): HttpAnswer {
  return json(error.status, { code: error.code, message: error.message, ...error.extra },
    { 'x-supabase-api-version': AUTH_API_VERSION });
}

export function restErrorAnswer(error: RestError): HttpAnswer {
  return json(error.status, { code: error.code, message: error.message, details: error.details ?? null, hint: error.hint ?? null });
}

// The API gateway's own refusal, before any service sees the request.
export function gatewayErrorAnswer(status: number, message: string): HttpAnswer {
  return json(status, { message, hint: 'Send the project key in the apikey header.' });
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
