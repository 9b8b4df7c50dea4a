import { isPassword } from '../shared/accounts.js';
import { isLine } from '../shared/device.js';
import { failure, jsonObject, serve, success } from '../shared/http.js';
import { authAdmin, isSuccess, rpc } from '../shared/platform.js';
import { platformPassword } from '../shared/passwords.js';

// A user who lost the authenticator sets a new password with one recovery code. The lost authenticator is
// removed with it, so the next sign-in asks for the password only and a new one can be enrolled.

interface Taken { status: 'invalid' | 'limited' | 'reused' | 'ok'; userId?: string; codesLeft?: number }

Deno.serve(serve(async (request) => {
  if (request.method !== 'POST') return failure('BAD_REQUEST', 405);
  const body = await jsonObject(request);
  const username = typeof body?.username === 'string' ? body.username.trim() : null;
  const code = typeof body?.code === 'string' ? body.code.trim() : null;
  const newPassword = body?.newPassword;
  if (!isLine(username, 64) || !isLine(code, 64) || !isPassword(newPassword)) return failure('BAD_REQUEST');

  const taken = await rpc('svc_take_recovery_code', { p_username: username, p_code: code, p_new_password: newPassword });
  if (!isSuccess(taken)) return failure('INTERNAL');
  const { status, userId, codesLeft } = taken.body as Taken;
  if (status === 'invalid') return failure('INVALID_CREDENTIALS');
  if (status === 'limited') return failure('RATE_LIMITED');
  if (status === 'reused') return failure('PASSWORD_REUSED');

  const password = await platformPassword(userId!, newPassword);
  if (!password || !isSuccess(await authAdmin('PUT', `users/${userId}`, { password }))) return failure('INTERNAL');
  const user = await authAdmin('GET', `users/${userId}`);
  if (!isSuccess(user)) return failure('INTERNAL');
  for (const factor of (user.body as { factors?: { id: string }[] }).factors ?? []) {
    if (!isSuccess(await authAdmin('DELETE', `users/${userId}/factors/${factor.id}`))) return failure('INTERNAL');
  }
  return success({ codesLeft });
}));
