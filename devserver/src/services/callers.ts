import type { IncomingHttpHeaders } from 'node:http';
import type { ApiRole } from '../platform/database.js';
import { err, ok, type Result } from '../result.js';
import type { ProjectKeys } from './keys.js';
import type { Claims } from './tokens.js';

// Who is calling, as the API gateway decides it from the apikey and Authorization headers.
export interface Caller {
  role: ApiRole;
  claims: Claims;
  // The user's access token, when the caller is a signed-in user.
  accessToken: string | null;
}

export type CallerError = 'no_api_key' | 'invalid_api_key' | 'bad_jwt' | 'expired_jwt';

const API_ROLES: readonly string[] = ['anon', 'authenticated', 'service_role'];

function keyRole(keys: ProjectKeys, key: string): ApiRole | null {
  if (key === keys.publishableKey) return 'anon';
  if (key === keys.secretKey) return 'service_role';
  const claims = keys.signer.verify(key);
  return claims && (claims.role === 'anon' || claims.role === 'service_role') ? claims.role : null;
}

export function resolveCaller(keys: ProjectKeys, headers: IncomingHttpHeaders): Result<Caller, CallerError> {
  const apikey = typeof headers.apikey === 'string' ? headers.apikey : '';
  if (apikey === '') return err('no_api_key');
  const apiRole = keyRole(keys, apikey);
  if (!apiRole) return err('invalid_api_key');
  const authorization = headers.authorization ?? '';
  const bearer = /^Bearer (\S+)$/i.exec(authorization)?.[1];
  if (bearer === undefined) {
    return authorization === '' ? ok({ role: apiRole, claims: { role: apiRole }, accessToken: null }) : err('bad_jwt');
  }
  const bearerKeyRole = bearer.startsWith('sb_') ? keyRole(keys, bearer) : null;
  if (bearerKeyRole) return ok({ role: bearerKeyRole, claims: { role: bearerKeyRole }, accessToken: null });
  const claims = keys.signer.check(bearer);
  if (claims === 'expired') return err('expired_jwt');
  if (claims === 'invalid' || typeof claims.role !== 'string' || !API_ROLES.includes(claims.role)) return err('bad_jwt');
  const role = claims.role as ApiRole;
  return ok({ role, claims, accessToken: role === 'authenticated' ? bearer : null });
}
