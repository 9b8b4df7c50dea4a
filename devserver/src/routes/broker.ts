import { parseJson } from '../http/body.js';
import { json, type HttpAnswer } from '../http/errors.js';
import { BROKER_BASE_PATH } from '../hosts.js';
import type { BrokerService } from '../services/broker.js';
import type { RouteRequest } from './route.js';

// The broker's three paths below its base address, for the one platform it brokers.
const BROKER_TOKEN_PATH = `${BROKER_BASE_PATH}/oauth/token/supabase-v1`;
const BROKER_REVOKE_PATH = `${BROKER_BASE_PATH}/oauth/revoke/supabase-v1`;
export const BROKER_REDIRECT_PATH = `${BROKER_BASE_PATH}/oauth/redirect/supabase-v1`;

const NO_STORE = { 'cache-control': 'no-store', 'referrer-policy': 'no-referrer' };

export async function brokerRoute(broker: BrokerService, request: RouteRequest): Promise<HttpAnswer> {
  const path = request.url.pathname;
  if (path === BROKER_REDIRECT_PATH && request.method === 'GET') {
    const target = broker.redirectTarget(request.url.searchParams);
    if (!target.ok) return { status: 400, headers: { 'content-type': 'text/plain; charset=utf-8', ...NO_STORE }, body: 'Bad request.' };
    return { status: 302, headers: { location: target.value, ...NO_STORE } };
  }
  if (request.method !== 'POST' || (path !== BROKER_TOKEN_PATH && path !== BROKER_REVOKE_PATH)) {
    return json(404, { ok: false, error: { code: 'NOT_FOUND', message: 'no such broker path' } });
  }
  const body = parseJson(request.body);
  const value = body.ok ? body.value : null;
  const result = path === BROKER_TOKEN_PATH ? await broker.token(value) : broker.revoke(value);
  return json(result.status, result.body, NO_STORE);
}
