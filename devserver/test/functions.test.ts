import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { isValidServerVersion } from '../src/bundle/manifest.js';
import { enrolTotp, PASSWORD, secondSession, signedInUser, startTestServer, TestDevice } from './support.js';

const server = await startTestServer();
const now = () => Math.floor(Date.now() / 1000);
const errorCode = (answer: { body: any }) => answer.body?.error?.code;

async function connectionSecret(): Promise<string> {
  const { body } = await server.control('POST', 'connection-codes');
  return JSON.parse(Buffer.from(body.code.slice('CVAC1-'.length), 'base64url').toString()).secret;
}

async function user(username: string, fields: Record<string, unknown> = {}) {
  const created = await server.control('POST', 'users', { username, password: PASSWORD, ...fields });
  assert.equal(created.status, 200, JSON.stringify(created.body));
  return created.body.userId as string;
}

async function registeredDevice(fields: Record<string, unknown> = {}) {
  const device = new TestDevice();
  await server.control('POST', 'devices', { publicKey: device.publicKey, ...fields });
  return device;
}

const loginEvents = async (username: string) =>
  (await server.db.query('select event from public.login_events where username = $1 order by id', [username])).rows.map((r) => r.event);

test('a connection code carries this server and a fresh secret in the form PCs accept', async () => {
  const { body } = await server.control('POST', 'connection-codes');
  assert.match(body.code, /^CVAC1-[A-Za-z0-9_-]+$/);
  assert.ok(Buffer.byteLength(body.code) <= 2048);
  const payload = JSON.parse(Buffer.from(body.code.slice(6), 'base64url').toString());
  assert.deepEqual(Object.keys(payload).sort(), ['backendUrl', 'publishableKey', 'secret', 'v']);
  assert.deepEqual([payload.v, payload.backendUrl, payload.publishableKey], [1, server.backendUrl, server.keys.publishableKey]);
  assert.match(payload.secret, /^[A-Za-z0-9_-]{43}$/);
  assert.equal(Buffer.from(payload.secret, 'base64url').length, 32);
});

test('a PC registers with a connection code and its own key, and refusals name their reason', async () => {
  const secret = await connectionSecret();
  const device = new TestDevice();
  const registered = await server.fn('register-device', device.registration(secret));
  assert.deepEqual([registered.status, registered.body], [200, { ok: true, deviceId: device.deviceId }]);
  const row = await server.db.query('select public_key, released_at from public.devices where device_id = $1', [device.deviceId]);
  assert.deepEqual(row.rows[0], { public_key: device.publicKey, released_at: null });

  const other = new TestDevice();
  const cases: [string, Record<string, unknown>, number, string][] = [
    ['another secret', device.registration(randomBytes(32).toString('base64url')), 403, 'CONNECTION_CODE_INVALID'],
    ['an id that is not the key\'s', device.registration(secret, { deviceId: other.deviceId }), 401, 'DEVICE_NOT_VERIFIED'],
    ['another key\'s signature', device.registration(secret, { signature: other.sign('CVA-DEVREG-1\n') }), 401, 'DEVICE_NOT_VERIFIED'],
    ['an old timestamp', device.registration(secret, { ts: now() - 301 }), 400, 'REQUEST_EXPIRED'],
    ['a padded nonce', device.registration(secret, { nonce: `${randomBytes(16).toString('base64url')}==` }), 400, 'BAD_REQUEST'],
    ['no device name', device.registration(secret, { deviceName: '' }), 400, 'BAD_REQUEST'],
  ];
  for (const [name, body, status, code] of cases) {
    const answer = await server.fn('register-device', body);
    assert.deepEqual([answer.status, errorCode(answer)], [status, code], name);
  }
  const once = device.registration(secret);
  assert.equal((await server.fn('register-device', once)).status, 200);
  assert.equal(errorCode(await server.fn('register-device', once)), 'REQUEST_REPLAYED');
});

test('a released PC stays released when it registers again with a valid code', async () => {
  const device = await registeredDevice({ released: true });
  const again = await server.fn('register-device', device.registration(await connectionSecret()));
  assert.deepEqual([again.status, errorCode(again)], [403, 'DEVICE_RELEASED']);
  const row = await server.db.query('select released_at is not null as released from public.devices where device_id = $1', [device.deviceId]);
  assert.equal(row.rows[0].released, true);
});

test('an administrator issues a new PC connection code, which revokes the earlier ones and is recorded', async () => {
  const earlier = await connectionSecret();
  const admin = await signedInUser(server, 'kiran', { role: 'admin' });
  const user = await signedInUser(server, 'lata');
  const issue = async (client: typeof admin.client, body: unknown = { action: 'issue' }) => {
    const token = (await client.auth.getSession()).data.session?.access_token ?? 'none';
    return server.fn('admin-connection-code', body, { headers: { authorization: `Bearer ${token}` } });
  };
  const refusals: [string, Promise<{ status: number; body: any }>, number, string][] = [
    ['no access token', server.fn('admin-connection-code', { action: 'issue' }), 401, 'BAD_SIGNATURE'],
    ['a user', issue(user.client), 403, 'FORBIDDEN'],
    ['an unknown action', issue(admin.client, { action: 'show' }), 400, 'BAD_REQUEST'],
  ];
  for (const [name, answer, status, code] of refusals) assert.deepEqual([(await answer).status, errorCode(await answer)], [status, code], name);

  const issued = await issue(admin.client);
  assert.equal(issued.status, 200, JSON.stringify(issued.body));
  const payload = JSON.parse(Buffer.from(issued.body.code.slice('CVAC1-'.length), 'base64url').toString());
  assert.deepEqual([payload.v, payload.backendUrl, payload.publishableKey], [1, server.backendUrl, server.keys.publishableKey]);
  const pc = new TestDevice();
  assert.equal(errorCode(await server.fn('register-device', pc.registration(earlier))), 'CONNECTION_CODE_INVALID');
  assert.equal((await server.fn('register-device', pc.registration(payload.secret))).status, 200);
  const audit = await server.db.query(`select actor_id, detail from public.admin_audit where action = 'connection_code.issue'`);
  assert.deepEqual(audit.rows.map((r) => r.actor_id), [admin.userId]);
  assert.ok(!JSON.stringify(audit.rows).includes(payload.secret));

  // With a second factor the administrator must have passed it in this session.
  const { raise } = await enrolTotp(admin.client);
  const aal1 = await secondSession(server, 'kiran', admin.device);
  assert.equal(errorCode(await issue(aal1)), 'FORBIDDEN');
  await raise(aal1);
  assert.equal((await issue(aal1)).status, 200);
});

test('sign-in answers the session, profile, notices and second-factor state', async () => {
  const userId = await user('dana', { displayName: 'Dana Iyer', domainId: 'QQV' });
  const device = await registeredDevice();
  // The user name is signed in lower case and sent as typed.
  const answer = await server.fn('sign-in', device.signIn('  Dana ', PASSWORD));
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  assert.deepEqual(answer.body.profile, { id: userId, username: 'dana', displayName: 'Dana Iyer', role: 'user', domainId: 'QQV' });
  assert.deepEqual([answer.body.needsNotice, answer.body.needsEula, answer.body.mfa], [true, false, { enrolled: false, required: false }]);
  assert.equal(answer.body.session.token_type, 'bearer');
  assert.equal(answer.body.session.expires_in, 600);
  const client = server.client();
  const { data } = await client.auth.setSession(answer.body.session);
  assert.equal(data.user?.id, userId);
  const seen = await server.db.query('select last_user_id from public.devices where device_id = $1', [device.deviceId]);
  assert.equal(seen.rows[0].last_user_id, userId);
});

test('sign-in refuses a PC or account that fails a check, and records the refusal', async () => {
  await user('erin');
  await user('frank', { disabled: true });
  const device = await registeredDevice();
  const released = await registeredDevice({ released: true });
  const stranger = new TestDevice();
  const replayed = device.signIn('erin', PASSWORD);
  assert.equal((await server.fn('sign-in', replayed)).status, 200);
  const cases: [string, Record<string, unknown>, number, string][] = [
    ['an unregistered PC', stranger.signIn('erin', PASSWORD), 403, 'DEVICE_NOT_REGISTERED'],
    ['a released PC', released.signIn('erin', PASSWORD), 403, 'DEVICE_RELEASED'],
    ['a signature by another key', device.signIn('erin', PASSWORD, { signature: stranger.sign('CVA-LOGIN-1\nerin') }), 401, 'DEVICE_NOT_VERIFIED'],
    ['a signature over another user name', { ...device.signIn('erin', PASSWORD), username: 'frank' }, 401, 'DEVICE_NOT_VERIFIED'],
    ['an old timestamp', device.signIn('erin', PASSWORD, { ts: now() - 301 }), 400, 'REQUEST_EXPIRED'],
    ['a replayed request', replayed, 409, 'REQUEST_REPLAYED'],
    ['a wrong password', device.signIn('erin', 'wrong password 1'), 401, 'INVALID_CREDENTIALS'],
    ['an unknown user', device.signIn('nobody', PASSWORD), 401, 'INVALID_CREDENTIALS'],
    ['a disabled account', device.signIn('frank', PASSWORD), 403, 'ACCOUNT_DISABLED'],
    ['a user name with a line break', device.signIn('erin\nx', PASSWORD), 400, 'BAD_REQUEST'],
  ];
  for (const [name, body, status, code] of cases) {
    const answer = await server.fn('sign-in', body);
    assert.deepEqual([answer.status, errorCode(answer)], [status, code], name);
  }
  assert.deepEqual(await loginEvents('erin'), ['login_ok', 'refused', 'refused', 'refused', 'login_failed']);
  assert.deepEqual(await loginEvents('frank'), ['refused', 'refused']);
});

test('wrong passwords lock the account at the company threshold', async () => {
  await server.control('PUT', 'settings', { lockout_threshold: 3 });
  await user('gita');
  const device = await registeredDevice();
  const attempts = [];
  for (const password of ['wrong one 1', 'wrong two 2', 'wrong three 3', PASSWORD]) {
    attempts.push(errorCode(await server.fn('sign-in', device.signIn('gita', password))));
  }
  assert.deepEqual(attempts, ['INVALID_CREDENTIALS', 'INVALID_CREDENTIALS', 'ACCOUNT_LOCKED', 'ACCOUNT_LOCKED']);
  assert.deepEqual(await loginEvents('gita'), ['login_failed', 'login_failed', 'login_failed', 'locked', 'refused']);
  await server.control('PUT', 'settings', { lockout_threshold: 5 });
});

test('administrators sign in only on approved PCs when the company requires it', async () => {
  const adminId = await user('hari', { role: 'admin' });
  const approved = await registeredDevice({ adminAllowed: true });
  const unapproved = await registeredDevice();
  await server.control('PUT', 'settings', { admin_approved_pcs_only: true });
  const refused = await server.fn('sign-in', unapproved.signIn('hari', PASSWORD));
  assert.deepEqual([refused.status, errorCode(refused)], [403, 'ADMIN_PC_NOT_APPROVED']);
  const sessions = await server.db.query('select count(*)::int as n from auth.sessions where user_id = $1', [adminId]);
  assert.equal(sessions.rows[0].n, 0);
  const allowed = await server.fn('sign-in', approved.signIn('hari', PASSWORD));
  assert.deepEqual([allowed.status, allowed.body.profile?.role, allowed.body.needsEula], [200, 'admin', true]);
  await server.control('PUT', 'settings', { admin_approved_pcs_only: false });
});

test('setup answers only to its secret and creates the first administrator once', async () => {
  const setupSecret = randomBytes(32).toString('base64url');
  const withSecret = (secret: string, body: unknown) => server.fn('setup-company', body, { headers: { 'x-corvaneai-setup-secret': secret } });
  assert.equal(errorCode(await withSecret(setupSecret, { action: 'status' })), 'FORBIDDEN');
  assert.equal((await server.control('POST', 'setup', { setupSecret })).status, 200);
  assert.equal(errorCode(await server.fn('setup-company', { action: 'status' })), 'FORBIDDEN');
  assert.equal(errorCode(await withSecret(randomBytes(32).toString('base64url'), { action: 'status' })), 'FORBIDDEN');
  const status = await withSecret(setupSecret, { action: 'status' });
  assert.deepEqual(status.body, { ok: true, publishableKey: server.keys.publishableKey, serverVersion: '1.0.3' });

  const pc = new TestDevice();
  const admin = { action: 'createAdmin', username: 'ira', displayName: 'Ira Rao', password: PASSWORD, level2Password: 'level two 22' };
  const refusals: [string, Record<string, unknown>, string][] = [
    ['a weak password', { ...admin, password: 'short1', device: pc.registration(setupSecret) }, 'BAD_REQUEST'],
    ['equal passwords', { ...admin, level2Password: PASSWORD, device: pc.registration(setupSecret) }, 'BAD_REQUEST'],
    ['a proof keyed with another secret', { ...admin, device: pc.registration(randomBytes(32).toString('base64url')) }, 'FORBIDDEN'],
  ];
  for (const [name, body, code] of refusals) assert.equal(errorCode(await withSecret(setupSecret, body)), code, name);

  const created = await withSecret(setupSecret, { ...admin, device: pc.registration(setupSecret) });
  assert.equal(created.status, 200, JSON.stringify(created.body));
  const signedIn = await server.fn('sign-in', pc.signIn('ira', PASSWORD));
  assert.deepEqual([signedIn.body.profile?.id, signedIn.body.profile?.role], [created.body.userId, 'admin']);
  const approved = await server.db.query('select admin_allowed from public.devices where device_id = $1', [pc.deviceId]);
  assert.equal(approved.rows[0].admin_allowed, true);

  for (const body of [{ action: 'status' }, { ...admin, username: 'jay', device: pc.registration(setupSecret) }]) {
    const done = await withSecret(setupSecret, body);
    assert.deepEqual([done.status, errorCode(done)], [409, 'SETUP_DONE']);
  }
  await assert.rejects(server.db.query(`select private.configure_server('https://a.example', 'https://a.example',
    'https://b.example', repeat('0', 64), repeat('A', 43), 'acme', '1.0.0')`), /setup is finished/);
});

test('branding is public, follows the branding row and names the logo on this server', async () => {
  const initial = await server.fn('get-branding', undefined, { method: 'GET' });
  assert.ok(Math.abs(initial.body.serverTime - now()) <= 5);
  assert.deepEqual({ ...initial.body, serverTime: 0 }, {
    ok: true, companyName: 'Halvreth', appDisplayName: 'Corvane AI', logoUrl: null, logoVersion: 0, serverTime: 0,
    serverVersion: '1.0.3', approvedVersion: null,
  });
  await server.control('PUT', 'branding', { companyName: 'Acme Pharma', appDisplayName: 'Acme AI', logoVersion: 3, approvedVersion: '1.2.0' });
  const changed = await server.fn('get-branding', undefined, { method: 'GET' });
  assert.deepEqual([changed.body.companyName, changed.body.appDisplayName, changed.body.approvedVersion], ['Acme Pharma', 'Acme AI', '1.2.0']);
  assert.equal(changed.body.logoUrl, `${server.backendUrl}/storage/v1/object/public/branding/logo-v3.png`);

  const preflight = await fetch(`${server.backendUrl}/functions/v1/get-branding`, { method: 'OPTIONS' });
  assert.equal(preflight.status, 204);
  // The headers the client sends on every call.
  assert.match(preflight.headers.get('access-control-allow-headers') ?? '', /^(?=.*\bapikey\b)(?=.*\bx-client-info\b)(?=.*\bauthorization\b)/);
  assert.equal((await server.fn('no-such-function')).status, 404);
});

test('the server and the bundle accept the same server versions', async () => {
  const cases: [string, boolean][] = [
    ['1.2.3', true], ['10.0.12-rc.1', true], ['99999.0.0+build.7', true], ['1.2', false], ['1.2.3.4', false],
    ['123456.0.0', false], ['1.2.3-', false], ['1.2.3-rc_1', false], [`1.2.3-${'a'.repeat(41)}`, false],
  ];
  for (const [version, valid] of cases) {
    assert.equal(isValidServerVersion(version), valid, version);
    const stored = await server.db.query('select private.set_server_version($1)', [version]).then(() => true, () => false);
    assert.equal(stored, valid, `server: ${version}`);
  }
  await server.db.query(`select private.set_server_version('1.0.1')`);
});

test('a recovery code sets a new password once, removes the lost authenticator and never takes the Level-2 password', async () => {
  const level2Password = 'level two pass 2';
  const newPassword = 'brand new pass 3';
  const { client, device } = await signedInUser(server, 'mala', { level2Password });
  await enrolTotp(client);
  const added = await server.control('POST', 'recovery-codes', { username: 'mala', codes: ['ABCD-EFGH-JKLM', 'QRST-UVWX-YZ23'] });
  assert.deepEqual(added.body, { added: 2 });
  const recover = (fields: Record<string, unknown>) =>
    server.fn('admin-recovery', { username: 'mala', code: 'ABCD-EFGH-JKLM', newPassword, ...fields });
  const refusals: [string, Record<string, unknown>, number, string][] = [
    ['a wrong code', { code: 'ABCD-EFGH-JKLN' }, 401, 'INVALID_CREDENTIALS'],
    ['another user', { username: 'nobody' }, 401, 'INVALID_CREDENTIALS'],
    ['the Level-2 password', { newPassword: level2Password }, 409, 'PASSWORD_REUSED'],
    ['a password without a digit', { newPassword: 'no digits here' }, 400, 'BAD_REQUEST'],
    ['a code of 65 characters', { code: 'A'.repeat(65) }, 400, 'BAD_REQUEST'],
  ];
  for (const [name, fields, status, code] of refusals) {
    const answer = await recover(fields);
    assert.deepEqual([answer.status, errorCode(answer)], [status, code], name);
  }

  // Typed in lower case with spaces, the code still matches; it works once.
  const reset = await recover({ username: ' Mala ', code: 'abcd efgh jklm' });
  assert.deepEqual([reset.status, reset.body], [200, { ok: true, codesLeft: 1 }]);
  assert.equal(errorCode(await recover({})), 'INVALID_CREDENTIALS');
  assert.equal(errorCode(await server.fn('sign-in', device.signIn('mala', PASSWORD))), 'INVALID_CREDENTIALS');
  const signedIn = await server.fn('sign-in', device.signIn('mala', newPassword));
  assert.deepEqual([signedIn.status, signedIn.body.mfa], [200, { enrolled: false, required: false }]);
  assert.ok((await loginEvents('mala')).includes('recovery'));

  // Guessing is cut off: after five wrong codes even the right one waits.
  await server.db.query('delete from private.recovery_failures');
  for (let tries = 0; tries < 5; tries++) assert.equal(errorCode(await recover({ code: `WRONG-${tries}` })), 'INVALID_CREDENTIALS');
  const limited = await recover({ code: 'QRST-UVWX-YZ23' });
  assert.deepEqual([limited.status, errorCode(limited)], [429, 'RATE_LIMITED']);
});
