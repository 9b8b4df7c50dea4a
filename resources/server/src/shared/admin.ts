import type { Code } from './codes.js';
import { failure, jsonObject, success } from './http.js';
import { isSuccess, rpcAsUser, type ServiceAnswer } from './platform.js';

// What every administration function shares: the caller's token, the body with its action, and procedures
// called as the caller, so the database decides who may and records each change with its actor.

export interface AdminRequest {
  token: string;
  action: string;
  body: Record<string, unknown>;
}

export type Handler = (request: AdminRequest) => Promise<Response>;

const BEARER = /^Bearer (\S+)$/i;

/** The server code of a procedure's refusal. */
export function refusalOf(answer: ServiceAnswer): Code {
  if (answer.status === 401) return 'BAD_SIGNATURE';
  const body = (answer.body ?? {}) as { code?: unknown; message?: unknown };
  if (body.code === '42501') return 'FORBIDDEN';
  if (body.code === 'P0002') return 'NOT_FOUND';
  if (body.code === 'P0001' && (body.message === 'PASSWORD_REUSED' || body.message === 'LEVEL2_INVALID' || body.message === 'INVALID_CREDENTIALS')) return body.message;
  if (answer.status >= 400 && answer.status < 500) return 'BAD_REQUEST';
  return 'INTERNAL';
}

/** A procedure as the caller: its answer's body, or the Response that refuses the request. */
export async function asCaller(token: string, name: string, args: Record<string, unknown>): Promise<{ ok: true; body: unknown } | { ok: false; response: Response }> {
  const answer = await rpcAsUser(token, name, args);
  return isSuccess(answer) ? { ok: true, body: answer.body } : { ok: false, response: failure(refusalOf(answer)) };
}

/** Calls the procedure and answers its result under `field` (or nothing, for a procedure without one). */
export async function answerFrom(token: string, name: string, args: Record<string, unknown>, pick?: (body: unknown) => Record<string, unknown>): Promise<Response> {
  const called = await asCaller(token, name, args);
  if (!called.ok) return called.response;
  return success(pick ? pick(called.body) : {});
}

/** Serves one administration function: POST, a bearer token, a JSON body and an action it knows. */
export function adminFunction(actions: Record<string, Handler>): (request: Request) => Promise<Response> {
  return async (request) => {
    if (request.method !== 'POST') return failure('BAD_REQUEST', 405);
    const token = BEARER.exec(request.headers.get('authorization') ?? '')?.[1];
    if (!token) return failure('BAD_SIGNATURE');
    const body = await jsonObject(request);
    const action = typeof body?.action === 'string' ? body.action : '';
    const handler = Object.hasOwn(actions, action) ? actions[action] : undefined;
    if (!body || !handler) return failure('BAD_REQUEST');
    return handler({ token, action, body });
  };
}

// Readers for request fields: a value of the right type, or undefined.
export const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);
export const optionalText = (value: unknown): string | null | undefined =>
  value === undefined || value === null ? null : text(value);
export const object = (value: unknown): Record<string, unknown> | undefined =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined;
export const flag = (value: unknown): boolean | undefined => (typeof value === 'boolean' ? value : undefined);
export const numberOrNull = (value: unknown): number | null | undefined =>
  value === null || value === undefined ? null : typeof value === 'number' && Number.isFinite(value) ? value : undefined;
export const integerOrNull = (value: unknown): number | null | undefined => {
  const n = numberOrNull(value);
  return n === null || (n !== undefined && Number.isSafeInteger(n)) ? n : undefined;
};
export const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
export const uuid = (value: unknown): string | undefined => (typeof value === 'string' && UUID.test(value) ? value : undefined);

/** True when every value was read; a missing or mistyped field leaves undefined behind. */
export const allRead = (...values: unknown[]) => values.every((value) => value !== undefined);
