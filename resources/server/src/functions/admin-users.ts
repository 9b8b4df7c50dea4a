import { authEmail, isPassword, USERNAME } from '../shared/accounts.js';
import { adminFunction, allRead, answerFrom, asCaller, integerOrNull, optionalText, text, uuid, type AdminRequest } from '../shared/admin.js';
import { toBase64Url } from '../shared/encoding.js';
import { failure, serve, success } from '../shared/http.js';
import { authAdmin, broadcast, isSuccess } from '../shared/platform.js';
import { platformPassword } from '../shared/passwords.js';

// Users and their access: accounts are made and changed here, passwords set in the derived form the auth service
// keeps, and a disabled or signed-out user loses every session at once.

const displayName = (value: unknown) => {
  const name = text(value)?.trim();
  return name !== undefined && name.length >= 1 && [...name].length <= 80 ? name : undefined;
};

/** The changed fields of "update" and "rename" in the procedure's names, or undefined when one is malformed. */
function changedFields(body: Record<string, unknown>): Record<string, unknown> | undefined {
  const fields: Record<string, unknown> = {};
  if ('displayName' in body) fields.displayName = displayName(body.displayName);
  if ('role' in body) fields.role = text(body.role);
  if ('domainId' in body) fields.domainId = optionalText(body.domainId);
  if ('dailyTokenLimit' in body) fields.dailyTokenLimit = integerOrNull(body.dailyTokenLimit);
  return Object.keys(fields).length > 0 && allRead(...Object.values(fields)) ? fields : undefined;
}

async function setAuthPassword(userId: string, password: string): Promise<boolean> {
  const derived = await platformPassword(userId, password);
  return derived !== null && isSuccess(await authAdmin('PUT', `users/${userId}`, { password: derived }));
}

async function create({ token, body }: AdminRequest): Promise<Response> {
  const name = displayName(body.displayName);
  const domainId = optionalText(body.domainId);
  const limit = integerOrNull(body.dailyTokenLimit);
  const valid = typeof body.username === 'string' && USERNAME.test(body.username) && allRead(name, domainId, limit)
    && isPassword(body.password) && isPassword(body.level2Password) && body.password !== body.level2Password
    && typeof body.role === 'string';
  if (!valid) return failure('BAD_REQUEST');
  const caller = await asCaller(token, 'admin_caller', {});
  if (!caller.ok) return caller.response;
  // The account is made with a password nobody knows, then given the one derived from the chosen password,
  // which needs the account's id.
  const created = await authAdmin('POST', 'users', {
    email: authEmail(body.username as string), password: `${toBase64Url(crypto.getRandomValues(new Uint8Array(32)))}0a`,
    email_confirm: true,
  });
  if (!isSuccess(created)) return failure(created.status === 422 ? 'BAD_REQUEST' : 'INTERNAL');
  const userId = (created.body as { id: string }).id;
  if (!(await setAuthPassword(userId, body.password as string))) {
    await authAdmin('DELETE', `users/${userId}`);
    return failure('INTERNAL');
  }
  const saved = await asCaller(token, 'admin_create_user', {
    p_user_id: userId, p_username: body.username, p_display_name: name, p_role: body.role, p_domain_id: domainId,
    p_daily_token_limit: limit, p_level2_password: body.level2Password,
  });
  if (saved.ok) return success({ userId });
  await authAdmin('DELETE', `users/${userId}`);
  return saved.response;
}

async function update({ token, action, body }: AdminRequest): Promise<Response> {
  const userId = uuid(body.userId);
  const fields = changedFields(body);
  if (!userId || !fields) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_update_user', { p_action: action, p_user_id: userId, p_fields: fields });
}

async function setPassword({ token, action, body }: AdminRequest): Promise<Response> {
  const userId = uuid(body.userId);
  if (!userId || !isPassword(body.password) || typeof body.reason !== 'string') return failure('BAD_REQUEST');
  const args = { p_user_id: userId, p_password: body.password, p_reason: body.reason };
  if (action === 'setLevel2') return answerFrom(token, 'admin_set_level2', args);
  // Checked and recorded first; the auth service then keeps the derived password.
  const checked = await asCaller(token, 'admin_set_password', args);
  if (!checked.ok) return checked.response;
  return (await setAuthPassword(userId, body.password)) ? success({}) : failure('INTERNAL');
}

async function access({ token, action, body }: AdminRequest): Promise<Response> {
  const userId = uuid(body.userId);
  const reason = optionalText(body.reason);
  if (!userId || reason === undefined) return failure('BAD_REQUEST');
  // The database ends the sessions and the access-token hook refuses every token of a disabled account.
  const changed = await asCaller(token, 'admin_set_access', { p_action: action, p_user_id: userId, p_reason: reason });
  if (!changed.ok) return changed.response;
  // The user's open windows hear of it at once; without the message they end when their token next refreshes.
  if (action === 'disable' || action === 'forceLogout') await broadcast(`user:${userId}`, 'force_logout', { reason }).catch(() => undefined);
  return success({});
}

async function recoveryCodes({ token, body }: AdminRequest): Promise<Response> {
  const reason = optionalText(body.reason);
  const level2 = optionalText(body.level2Password);
  if (reason === undefined || level2 === undefined) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_generate_recovery_codes', { p_reason: reason, p_level2_password: level2 },
    (answer) => answer as Record<string, unknown>);
}

Deno.serve(serve(adminFunction({
  list: ({ token }) => answerFrom(token, 'admin_list_users', {}, (users) => ({ users })),
  create,
  rename: update,
  update,
  setPassword,
  setLevel2: setPassword,
  unlock: access,
  enable: access,
  disable: access,
  forceLogout: access,
  generateRecoveryCodes: recoveryCodes,
  recoveryStatus: ({ token }) => answerFrom(token, 'admin_recovery_status', {}, (status) => status as Record<string, unknown>),
})));
