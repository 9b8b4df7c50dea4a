import { signedInCaller } from '../shared/caller.js';
import { sha256Hex, toBase64Url } from '../shared/encoding.js';
import { failure, jsonObject, serve, success } from '../shared/http.js';
import { isSuccess, rpc } from '../shared/platform.js';

// The Level-2 password opens uploads for ten minutes: a right one answers an upload token, which every step of
// "register-upload" carries; five wrong ones in a row lock uploads until an administrator sets a new password.
Deno.serve(serve(async (request) => {
  if (request.method !== 'POST') return failure('BAD_REQUEST', 405);
  const caller = await signedInCaller(request);
  if (caller instanceof Response) return caller;
  const body = await jsonObject(request);
  const password = body?.password;
  if (typeof password !== 'string' || password.length < 1 || password.length > 256) return failure('BAD_REQUEST');
  const uploadToken = toBase64Url(crypto.getRandomValues(new Uint8Array(32)));
  const answer = await rpc('svc_verify_level2', {
    p_user_id: caller.userId, p_password: password, p_token_sha256: await sha256Hex(uploadToken),
  });
  if (!isSuccess(answer)) return failure('INTERNAL');
  const result = answer.body as { code?: 'FORBIDDEN' | 'LEVEL2_INVALID' | 'LEVEL2_LOCKED'; attemptsLeft?: number; expiresAt?: string };
  if (result.code === 'LEVEL2_INVALID') return failure('LEVEL2_INVALID', undefined, { attemptsLeft: result.attemptsLeft });
  if (result.code) return failure(result.code);
  return success({ uploadToken, expiresAt: result.expiresAt });
}));
