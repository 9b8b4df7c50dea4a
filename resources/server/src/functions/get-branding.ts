import { failure, serve, success } from '../shared/http.js';
import { isSuccess, rpc } from '../shared/platform.js';

// The company's branding for every PC, before anyone signs in.
Deno.serve(serve(async (request) => {
  if (request.method !== 'GET') return failure('BAD_REQUEST', 405);
  const answer = await rpc('svc_branding', {});
  if (!isSuccess(answer)) return failure('INTERNAL');
  const b = answer.body as { companyName: string; appDisplayName: string; logoVersion: number; approvedVersion: string | null;
    serverVersion: string; backendUrl: string };
  return success({
    companyName: b.companyName,
    appDisplayName: b.appDisplayName,
    logoUrl: b.logoVersion > 0 ? `${b.backendUrl}/storage/v1/object/public/branding/logo-v${b.logoVersion}.png` : null,
    logoVersion: b.logoVersion,
    serverTime: Math.floor(Date.now() / 1000),
    serverVersion: b.serverVersion,
    approvedVersion: b.approvedVersion,
  });
}));
