import { parseJson } from '../http/body.js';
import { json, type HttpAnswer } from '../http/errors.js';
import type { Result } from '../result.js';
import type { OAuthError } from '../services/management-oauth.js';
import type { ApiError, ManagementService } from '../services/management.js';
import type { RouteRequest } from './route.js';

// The Management API's paths under /v1, as provisioning and the maker's broker call them.
const answer = <T>(result: Result<T, ApiError>, status = 200): HttpAnswer =>
  result.ok ? json(status, result.value) : json(result.error.status, result.error.body);

const oauthAnswer = <T>(result: Result<T, OAuthError>, status: number): HttpAnswer =>
  result.ok
    ? (result.value === null ? { status } : json(status, result.value, { 'cache-control': 'no-store' }))
    : json(result.error.status, { error: result.error.error, error_description: result.error.description });

function basicCredentials(request: RouteRequest): { id: string; secret: string } | null {
  const encoded = /^Basic ([A-Za-z0-9+/=]+)$/i.exec(String(request.headers.authorization ?? ''))?.[1];
  if (!encoded) return null;
  const text = Buffer.from(encoded, 'base64').toString('utf8');
  const colon = text.indexOf(':');
  return colon < 0 ? null : { id: decodeURIComponent(text.slice(0, colon)), secret: decodeURIComponent(text.slice(colon + 1)) };
}

// Token requests come as a form, as OAuth writes them; a JSON body is taken too.
function formOf(request: RouteRequest): URLSearchParams {
  if (String(request.headers['content-type'] ?? '').includes('application/json')) {
    const parsed = parseJson(request.body);
    const entries = parsed.ok && typeof parsed.value === 'object' && parsed.value !== null
      ? Object.entries(parsed.value).filter(([, v]) => typeof v === 'string') as [string, string][] : [];
    return new URLSearchParams(entries);
  }
  return new URLSearchParams(request.body.toString('utf8'));
}

async function multipart(request: RouteRequest): Promise<FormData | null> {
  const type = String(request.headers['content-type'] ?? '');
  if (!type.startsWith('multipart/form-data')) return null;
  return new Request('http://deploy.invalid/', { method: 'POST', headers: { 'content-type': type }, body: request.body })
    .formData().catch(() => null);
}

export async function managementRoute(management: ManagementService, request: RouteRequest): Promise<HttpAnswer> {
  const { method } = request;
  const path = request.url.pathname;
  if (path === '/v1/oauth/authorize' && method === 'GET') {
    const account = management.browserAccount;
    if (!account) return json(401, { message: 'No account is signed in to the dashboard' });
    const target = management.oauth.authorize(request.url.searchParams, account);
    if (!target.ok) return json(target.error.status, { message: target.error.description });
    return { status: 302, headers: { location: target.value, 'cache-control': 'no-store' } };
  }
  if (path === '/v1/oauth/token' && method === 'POST') {
    return oauthAnswer(management.oauth.token(formOf(request), basicCredentials(request)), 201);
  }
  if (path === '/v1/oauth/revoke' && method === 'POST') {
    return oauthAnswer(management.oauth.revoke(formOf(request), basicCredentials(request)), 204);
  }

  const account = management.accountOf(request.headers.authorization);
  if (!account) return json(401, { message: 'Unauthorized' });
  const body = parseJson(request.body);
  if (path === '/v1/organizations' && method === 'GET') return json(200, management.listOrganizations(account));
  if (path === '/v1/projects' && method === 'GET') return json(200, management.listProjects(account));
  if (path === '/v1/projects' && method === 'POST') {
    if (!body.ok) return json(400, { message: 'the body must be JSON' });
    return answer(await management.createProject(account, body.value), 201);
  }
  const [, ref, rest] = /^\/v1\/projects\/([^/]+)(\/.*)?$/.exec(path) ?? [];
  if (ref === undefined) return json(404, { message: `Cannot ${method} ${path}` });
  const found = management.project(account, ref);
  if (!found.ok) return answer(found);
  const project = found.value;
  const route = `${method} ${rest ?? ''}`;
  const wantsBody = method === 'POST' || method === 'PATCH';
  if (wantsBody && !body.ok && route !== 'POST /functions/deploy') return json(400, { message: 'the body must be JSON' });
  const value = body.ok ? body.value : null;
  switch (route) {
    case 'GET ': return json(200, management.pollProject(project));
    case 'GET /api-keys': return json(200, management.apiKeys(project, request.url.searchParams.get('reveal') === 'true'));
    case 'POST /api-keys': return answer(management.createApiKey(project, value), 201);
    case 'POST /database/query': return answer(await management.runSql(project, value), 201);
    case 'GET /config/auth': return json(200, project.hosted.authConfig.read());
    case 'PATCH /config/auth': return answer(management.patchAuthConfig(project, value));
    case 'GET /functions': return json(200, management.listFunctions(project));
    case 'POST /functions/deploy': {
      const form = await multipart(request);
      if (!form) return json(400, { message: 'the body must be multipart/form-data with metadata and file' });
      return answer(await management.deployFunction(project, request.url.searchParams.get('slug') ?? '', form), 201);
    }
    default: return json(404, { message: `Cannot ${method} ${path}` });
  }
}
