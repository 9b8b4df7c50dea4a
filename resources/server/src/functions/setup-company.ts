import { authEmail, isPassword, USERNAME } from '../shared/accounts.js';
import { isFresh, isOwnRegistration, proofMatches, readRegistration } from '../shared/device.js';
import { sha256Hex, toBase64Url } from '../shared/encoding.js';
import { failure, jsonObject, serve, success } from '../shared/http.js';
import { authAdmin, isSuccess, publishableKey, rpc } from '../shared/platform.js';
import { platformPassword } from '../shared/passwords.js';

// The setup wizard's door: it proves the setup secret that provisioning configured, asks whether the server is
// ready, and creates the first administrator together with the administrator's PC. Once that is done the door
// stays shut.
const SECRET_HEADER = 'x-corvaneai-setup-secret';

interface SetupState { secretOk: boolean; done: boolean; serverVersion: string }

async function createAdmin(body: Record<string, unknown>, secret: string, digest: string): Promise<Response> {
  const device = readRegistration(body.device);
  const displayName = typeof body.displayName === 'string' ? body.displayName.trim() : '';
  const valid = typeof body.username === 'string' && USERNAME.test(body.username)
    && displayName.length >= 1 && [...displayName].length <= 80
    && isPassword(body.password) && isPassword(body.level2Password) && body.password !== body.level2Password;
  if (!valid || !device) return failure('BAD_REQUEST');
  if (!isFresh(device.ts)) return failure('REQUEST_EXPIRED');
  if (!(await isOwnRegistration(device))) return failure('DEVICE_NOT_VERIFIED');
  // The administrator's PC proves the setup secret the way other PCs prove a connection code.
  if (!(await proofMatches(device, secret))) return failure('FORBIDDEN');
  const claimed = await rpc('svc_claim_nonce', { p_device_id: device.deviceId, p_nonce: device.nonce });
  if (!isSuccess(claimed)) return failure('INTERNAL');
  if (claimed.body !== true) return failure('REQUEST_REPLAYED');

  // The account is made with a password nobody knows, then given the one derived from the chosen password,
  // which needs the account's id.
  const created = await authAdmin('POST', 'users', {
    email: authEmail(body.username as string), password: `${toBase64Url(crypto.getRandomValues(new Uint8Array(32)))}0a`,
    email_confirm: true,
  });
  if (!isSuccess(created)) return failure(created.status === 422 ? 'BAD_REQUEST' : 'INTERNAL');
  const userId = (created.body as { id: string }).id;
  const password = await platformPassword(userId, body.password as string);
  const passwordSet = password !== null && isSuccess(await authAdmin('PUT', `users/${userId}`, { password }));
  const saved = passwordSet && await rpc('svc_create_first_admin', {
    p_secret_sha256: digest, p_user_id: userId, p_username: body.username, p_display_name: displayName,
    p_level2_password: body.level2Password, p_device: device,
  });
  if (saved && isSuccess(saved)) return success({ userId });
  await authAdmin('DELETE', `users/${userId}`);
  return saved && (saved.body as { code?: string } | null)?.code === '22023' ? failure('SETUP_DONE') : failure('INTERNAL');
}

Deno.serve(serve(async (request) => {
  if (request.method !== 'POST') return failure('BAD_REQUEST', 405);
  const secret = request.headers.get(SECRET_HEADER) ?? '';
  if (secret === '') return failure('FORBIDDEN');
  const digest = await sha256Hex(secret);
  const state = await rpc('svc_setup_state', { p_secret_sha256: digest });
  if (!isSuccess(state)) return failure('INTERNAL');
  const { secretOk, done, serverVersion } = state.body as SetupState;
  if (!secretOk) return failure('FORBIDDEN');
  const body = await jsonObject(request);
  if (!body) return failure('BAD_REQUEST');
  if (done) return failure('SETUP_DONE');
  if (body.action === 'status') return success({ publishableKey: publishableKey(), serverVersion });
  if (body.action === 'createAdmin') return createAdmin(body, secret, digest);
  return failure('BAD_REQUEST');
}));
