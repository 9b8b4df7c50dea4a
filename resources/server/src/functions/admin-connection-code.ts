import { connectionCode } from '../shared/connection-code.js';
import { failure, jsonObject, serve, success } from '../shared/http.js';
import { isSuccess, publishableKey, rpcAsUser } from '../shared/platform.js';

// An administrator issues a new PC connection code; every earlier code stops connecting PCs. The code is
// answered this once; the audit records only that it was issued.
Deno.serve(serve(async (request) => {
  if (request.method !== 'POST') return failure('BAD_REQUEST', 405);
  const token = /^Bearer (\S+)$/i.exec(request.headers.get('authorization') ?? '')?.[1];
  if (!token) return failure('BAD_SIGNATURE');
  const body = await jsonObject(request);
  if (body?.action !== 'issue') return failure('BAD_REQUEST');
  // The database decides who may: an administrator, at aal2 when the account has a second factor.
  const issued = await rpcAsUser(token, 'issue_connection_secret', {});
  if (issued.status === 401) return failure('BAD_SIGNATURE');
  if (issued.status === 403) return failure('FORBIDDEN');
  if (!isSuccess(issued)) return failure('INTERNAL');
  const { secret, backendUrl } = issued.body as { secret: string; backendUrl: string };
  return success({ code: connectionCode(backendUrl, publishableKey(), secret) });
}));
