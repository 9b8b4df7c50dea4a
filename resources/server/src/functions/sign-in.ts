import { DEVICE_ID, isBytes, isFresh, isLine, isTimestamp, verifySignature } from '../shared/device.js';
import { authEmail } from '../shared/accounts.js';
import { failure, jsonObject, serve, success } from '../shared/http.js';
import { auth, isSuccess, rpc } from '../shared/platform.js';
import { platformPassword } from '../shared/passwords.js';
import type { Code } from '../shared/codes.js';

// Signs a user in on a registered PC: the PC signs the request with its device key, the user gives the
// password. Every outcome is recorded for the administrators.

interface SignInRequest {
  username: string;
  password: string;
  deviceId: string;
  ts: number;
  nonce: string;
  signature: string;
  deviceName: string;
  appVersion: string;
  osVersion: string;
}

interface Context {
  device: { publicKey: string; released: boolean; adminAllowed: boolean } | null;
  account: { userId: string; email: string; username: string; displayName: string; role: string; domainId: string | null;
    locked: boolean; needsNotice: boolean; needsEula: boolean } | null;
  adminApprovedPcsOnly: boolean;
}

interface Session {
  access_token: string;
  refresh_token: string;
  expires_at: number;
  expires_in: number;
  token_type: string;
  user: { factors?: { factor_type: string; status: string }[] };
}

function readRequest(body: Record<string, unknown> | null): SignInRequest | null {
  if (!body) return null;
  const username = typeof body.username === 'string' ? body.username.trim() : null;
  const valid = isLine(username, 64) && typeof body.password === 'string' && body.password !== ''
    && body.password.length <= 256 && typeof body.deviceId === 'string' && DEVICE_ID.test(body.deviceId)
    && isTimestamp(body.ts) && isBytes(body.nonce, 16) && isBytes(body.signature, 64) && isLine(body.deviceName, 120)
    && isLine(body.appVersion, 32) && isLine(body.osVersion, 128);
  return valid ? ({ ...body, username } as SignInRequest) : null;
}

const signedMessage = (r: SignInRequest) => ['CVA-LOGIN-1', r.username.toLowerCase(), r.deviceId, r.ts, r.nonce].join('\n');

Deno.serve(serve(async (request) => {
  if (request.method !== 'POST') return failure('BAD_REQUEST', 405);
  const r = readRequest(await jsonObject(request));
  if (!r) return failure('BAD_REQUEST');
  if (!isFresh(r.ts)) return failure('REQUEST_EXPIRED');
  const username = r.username.toLowerCase();
  const found = await rpc('svc_sign_in_context', { p_username: username, p_device_id: r.deviceId });
  if (!isSuccess(found)) return failure('INTERNAL');
  const { device, account, adminApprovedPcsOnly } = found.body as Context;

  const record = async (event: 'login_ok' | 'login_failed' | 'refused') => {
    const recorded = await rpc('svc_record_sign_in', {
      p_user_id: account?.userId ?? null, p_username: username, p_device_id: r.deviceId, p_event: event,
      p_device_name: r.deviceName, p_app_version: r.appVersion, p_os_version: r.osVersion,
    });
    return isSuccess(recorded) && (recorded.body as { locked: boolean }).locked;
  };
  const refuse = async (code: Code) => {
    await record('refused');
    return failure(code);
  };

  if (!device) return refuse('DEVICE_NOT_REGISTERED');
  if (device.released) return refuse('DEVICE_RELEASED');
  if (!(await verifySignature(device.publicKey, r.signature, signedMessage(r)))) return refuse('DEVICE_NOT_VERIFIED');
  const claimed = await rpc('svc_claim_nonce', { p_device_id: r.deviceId, p_nonce: r.nonce });
  if (!isSuccess(claimed)) return failure('INTERNAL');
  if (claimed.body !== true) return failure('REQUEST_REPLAYED');
  if (!account) {
    await record('login_failed');
    return failure('INVALID_CREDENTIALS');
  }
  if (account.locked) return refuse('ACCOUNT_LOCKED');
  const ticket = await rpc('svc_grant_sign_in_ticket', { p_user_id: account.userId });
  if (!isSuccess(ticket)) return failure('INTERNAL');

  const password = await platformPassword(account.userId, r.password);
  if (!password) return failure('INTERNAL');
  const granted = await auth('POST', 'token?grant_type=password', { email: authEmail(account.username), password });
  if (granted.status === 400) return (await record('login_failed')) ? failure('ACCOUNT_LOCKED') : failure('INVALID_CREDENTIALS');
  // The access-token hook refuses accounts that are disabled.
  if (granted.status === 403 && (granted.body as { message?: string } | null)?.message === 'ACCOUNT_DISABLED') {
    return refuse('ACCOUNT_DISABLED');
  }
  if (!isSuccess(granted)) return failure('INTERNAL');
  const session = granted.body as Session;

  const administrator = account.role === 'admin' || account.role === 'backup_admin';
  if (administrator && adminApprovedPcsOnly && !device.adminAllowed) {
    await auth('POST', 'logout?scope=local', undefined, session.access_token);
    return refuse('ADMIN_PC_NOT_APPROVED');
  }
  await record('login_ok');
  const enrolled = (session.user.factors ?? []).some((f) => f.factor_type === 'totp' && f.status === 'verified');
  return success({
    session: {
      access_token: session.access_token, refresh_token: session.refresh_token, expires_at: session.expires_at,
      expires_in: session.expires_in, token_type: session.token_type,
    },
    profile: {
      id: account.userId, username: account.username, displayName: account.displayName, role: account.role,
      domainId: account.domainId,
    },
    needsNotice: account.needsNotice,
    needsEula: account.needsEula,
    mfa: { enrolled, required: enrolled },
  });
}));
