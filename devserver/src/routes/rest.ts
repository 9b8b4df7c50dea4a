import { apiKeyRefusal, json, restError, restErrorAnswer, type HttpAnswer } from '../http/errors.js';
import { parseJson } from '../http/body.js';
import { resolveCaller } from '../services/callers.js';
import type { ProjectKeys } from '../services/keys.js';
import type { RestService } from '../services/rest.js';
import type { RouteRequest } from './route.js';

const header = (request: RouteRequest, name: string) => {
  const value = request.headers[name];
  return typeof value === 'string' ? value : Array.isArray(value) ? value.join(', ') : '';
};

export async function restRoute(rest: RestService, keys: ProjectKeys, request: RouteRequest): Promise<HttpAnswer> {
  const caller = resolveCaller(keys, request.headers);
  if (!caller.ok && (caller.error === 'no_api_key' || caller.error === 'invalid_api_key')) {
    return apiKeyRefusal(caller.error === 'no_api_key');
  }
  if (!caller.ok) {
    const expired = caller.error === 'expired_jwt';
    const message = expired ? 'JWT expired' : 'No suitable key or wrong key type';
    const answer = restErrorAnswer(restError(401, expired ? 'PGRST303' : 'PGRST301', message));
    answer.headers = { ...answer.headers, 'www-authenticate': `Bearer error="invalid_token", error_description="${message}"` };
    return answer;
  }
  const profile = header(request, 'accept-profile') || header(request, 'content-profile');
  if (profile !== '' && profile !== 'public') {
    return restErrorAnswer(restError(406, 'PGRST106', 'The schema must be one of the following: public'));
  }
  const writes = request.method === 'POST' || request.method === 'PATCH';
  const body = writes ? parseJson(request.body) : { ok: true as const, value: null };
  if (!body.ok) return restErrorAnswer(restError(400, 'PGRST102', 'Empty or invalid json'));
  const result = await rest.execute(caller.value, {
    method: request.method,
    path: request.path,
    params: request.url.searchParams,
    prefer: header(request, 'prefer'),
    singleObject: header(request, 'accept').includes('application/vnd.pgrst.object+json'),
    csv: header(request, 'accept').includes('text/csv'),
    body: body.value,
  });
  if (!result.ok) return restErrorAnswer(result.error);
  const headers: Record<string, string> = {
    'content-type': result.value.csv ? 'text/csv; charset=utf-8' : 'application/json; charset=utf-8',
  };
  if (result.value.contentRange) headers['content-range'] = result.value.contentRange;
  return result.value.body === null ? { status: result.value.status, headers } : { status: result.value.status, headers, body: result.value.body };
}

export const notFound = (): HttpAnswer => json(404, { message: 'no route matched this request' });
