import { isSuccess, rpc } from './platform.js';

// The password the auth service keeps for an account: formed in the database from the typed one with the
// server key, so nothing but a function holding the secret key can try a password against the auth service.
export async function platformPassword(userId: string, password: string): Promise<string | null> {
  const answer = await rpc('svc_platform_password', { p_user_id: userId, p_password: password });
  return isSuccess(answer) && typeof answer.body === 'string' ? answer.body : null;
}
