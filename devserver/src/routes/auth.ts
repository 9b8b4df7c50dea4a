import { apiKeyRefusal, authError, authErrorAnswer, AUTH_API_VERSION, json, wantsVersionedErrors, type HttpAnswer } from '../http/errors.js';
import { parseJson } from '../http/body.js';
import type { AuthService } from '../services/auth.js';
import { resolveCaller } from '../services/callers.js';
import type { ProjectKeys } from '../services/keys.js';
import type { Result } from '../result.js';
import type { AuthError } from '../http/errors.js';
import type { RouteRequest } from './route.js';

export async function authRoute(auth: AuthService, keys: ProjectKeys, request: RouteRequest): Promise<HttpAnswer> {
  const versioned = wantsVersionedErrors(request.headers['x-supabase-api-version']);
  const versionHeader: Record<string, string> = versioned ? { 'x-supabase-api-version': AUTH_API_VERSION } : {};
  const refuse = (error: AuthError) => authErrorAnswer(error, versioned);
  const answer = (result: Result<unknown, AuthError>, status = 200): HttpAnswer =>
    result.ok
      ? (result.value === null ? { status: 204, headers: versionHeader } : json(status, result.value, versionHeader))
      : refuse(result.error);

  const caller = resolveCaller(keys, request.headers);
  if (!caller.ok && (caller.error === 'no_api_key' || caller.error === 'invalid_api_key')) {
    return apiKeyRefusal(caller.error === 'no_api_key');
  }
  const { method, path } = request;
  const factor = /^factors\/([^/]+)(?:\/(challenge|verify))?$/.exec(path);
  const adminUser = /^admin\/users\/([^/]+)$/.exec(path);
  const adminFactor = /^admin\/users\/([^/]+)\/factors\/([^/]+)$/.exec(path);
  const needsUser = path === 'user' || path === 'logout' || path === 'factors' || factor;
  // Only the endpoints that act for the token's user or administrator read the bearer token.
  if (!caller.ok && (needsUser || path === 'admin/users' || adminUser || adminFactor)) {
    const reason = caller.error === 'expired_jwt' ? 'token has invalid claims: token is expired' : 'token is malformed';
    return refuse(authError(403, 'bad_jwt', `invalid JWT: unable to parse or verify signature, ${reason}`));
  }
  const body = parseJson(request.body);
  if (!body.ok) return refuse(authError(400, 'bad_json', 'Could not parse request body as JSON'));
  const claims = caller.ok ? caller.value.claims : {};
  const signedIn = caller.ok && caller.value.role === 'authenticated';
  const serviceRole = caller.ok && caller.value.role === 'service_role';

  if (method === 'GET' && path === 'settings') return json(200, auth.settings());
  if (method === 'GET' && path === '.well-known/jwks.json') return json(200, keys.signer.jwks());
  if (method === 'POST' && path === 'token') {
    const grant = request.url.searchParams.get('grant_type');
    if (grant === 'password') return answer(await auth.passwordGrant(body.value));
    if (grant === 'refresh_token') return answer(await auth.refreshGrant(body.value));
    return refuse(authError(400, 'validation_failed', 'unsupported grant_type'));
  }
  if (path === 'admin/users' || adminUser || adminFactor) {
    if (!serviceRole) return refuse(authError(403, 'not_admin', 'User not allowed'));
    if (method === 'GET' && adminUser) return answer(await auth.adminGetUser(adminUser[1]));
    if (method === 'DELETE' && adminFactor) return answer(await auth.adminDeleteFactor(adminFactor[1], adminFactor[2]));
    if (method === 'POST' && !adminUser) return answer(await auth.adminCreateUser(body.value));
    if (method === 'PUT' && adminUser) return answer(await auth.adminUpdateUser(adminUser[1], body.value));
    if (method === 'DELETE' && adminUser) return answer(await auth.adminDeleteUser(adminUser[1]));
  }
  if (needsUser && !signedIn) return refuse(authError(401, 'no_authorization', 'This endpoint requires a valid Bearer token'));
  if (method === 'GET' && path === 'user') return answer(await auth.user(claims));
  if (method === 'POST' && path === 'logout') return answer(await auth.logout(claims, request.url.searchParams.get('scope') ?? 'global'));
  if (method === 'POST' && path === 'factors') return answer(await auth.enrollFactor(claims, body.value));
  if (factor && method === 'POST' && factor[2] === 'challenge') return answer(await auth.challengeFactor(claims, factor[1]));
  if (factor && method === 'POST' && factor[2] === 'verify') return answer(await auth.verifyFactor(claims, factor[1], body.value));
  if (factor && method === 'DELETE' && !factor[2]) return answer(await auth.unenrollFactor(claims, factor[1]));
  return refuse(authError(404, 'not_found', 'The requested auth endpoint does not exist'));
}
