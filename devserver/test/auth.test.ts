import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TokenSigner } from '../src/services/tokens.js';
import { currentStep, totpCode } from '../src/services/totp.js';
import { enrolTotp, PASSWORD, secondSession, signedInUser, startTestServer } from './support.js';

const server = await startTestServer();
const claimsOf = (token: string) => JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());

// Auth requests as the client sends them, naming the API version whose error shape it reads.
const VERSIONED = { 'x-supabase-api-version': '2024-01-01' };

async function authPost(path: string, body: unknown, headers: Record<string, string> = VERSIONED) {
  const response = await fetch(`${server.backendUrl}/auth/v1/${path}`, {
    method: 'POST', headers: { apikey: server.keys.publishableKey, 'content-type': 'application/json', ...headers },
    body: JSON.stringify(body),
  });
  return { status: response.status, version: response.headers.get('x-supabase-api-version'),
    body: (await response.json()) as Record<string, unknown> };
}

const refresh = (refreshToken: string) => authPost('token?grant_type=refresh_token', { refresh_token: refreshToken });

test('a session refreshes with a rotated token, tolerates a lost answer briefly, and ends on sign-out', async () => {
  const { client, answer } = await signedInUser(server, 'rotating');
  const first = answer.session;
  const refreshed = await client.auth.refreshSession();
  assert.equal(refreshed.error, null);
  const second = refreshed.data.session!;
  assert.notEqual(second.refresh_token, first.refresh_token);
  assert.equal(claimsOf(second.access_token).sub, claimsOf(first.access_token).sub);

  // The first token was already used: within the reuse interval it yields the session's current token.
  const retried = await refresh(first.refresh_token);
  assert.equal(retried.status, 200);
  assert.equal(retried.body.refresh_token, second.refresh_token);

  assert.equal((await client.auth.signOut({ scope: 'local' })).error, null);
  // The server answers session_not_found, which the client reports as a missing session.
  const afterSignOut = await client.auth.getUser(second.access_token);
  assert.equal(afterSignOut.error?.name, 'AuthSessionMissingError');
  assert.equal((await refresh(second.refresh_token)).body.code, 'refresh_token_not_found');
});

test('TOTP enrolment, challenge and verification raise the session to aal2, and each code works once', async () => {
  const { client, device } = await signedInUser(server, 'totp.user');
  const enrolled = await client.auth.mfa.enroll({ factorType: 'totp', friendlyName: 'phone' });
  assert.equal(enrolled.error, null);
  const { id: factorId, totp } = enrolled.data!;
  assert.match(totp.qr_code, /^data:image\/svg\+xml;utf-8,<svg/);
  assert.match(totp.uri, new RegExp(`^otpauth://totp/.+\\?secret=${totp.secret}&`));

  const wrong = await client.auth.mfa.challengeAndVerify({ factorId, code: totpCode(totp.secret, currentStep() + 5) });
  assert.equal(wrong.error?.code, 'mfa_verification_failed');

  const code = totpCode(totp.secret, currentStep());
  const verified = await client.auth.mfa.challengeAndVerify({ factorId, code });
  assert.equal(verified.error, null);
  assert.equal(claimsOf(verified.data!.access_token).aal, 'aal2');
  const level = await client.auth.mfa.getAuthenticatorAssuranceLevel();
  assert.deepEqual([level.data?.currentLevel, level.data?.nextLevel], ['aal2', 'aal2']);
  const factors = await client.auth.mfa.listFactors();
  assert.deepEqual(factors.data?.totp.map((f) => f.id), [factorId]);

  const reused = await client.auth.mfa.challengeAndVerify({ factorId, code });
  assert.equal(reused.error?.code, 'mfa_verification_failed');

  // A new sign-in is aal1 again: the server reports the factor, and a second factor needs aal2 first.
  const again = await server.fn('sign-in', device.signIn('totp.user', PASSWORD));
  assert.deepEqual(again.body.mfa, { enrolled: true, required: true });
  const fresh = server.client();
  await fresh.auth.setSession(again.body.session);
  assert.equal((await fresh.auth.mfa.enroll({ factorType: 'totp', friendlyName: 'tablet' })).error?.code, 'insufficient_aal');
});

test('a password sent straight to the auth service neither opens a session nor tells right from wrong', async () => {
  const { userId } = await signedInUser(server, 'direct');
  const answers = [];
  for (const password of [PASSWORD, 'wrong password 1']) {
    const direct = await authPost('token?grant_type=password', { email: 'direct@users.corvaneai.invalid', password });
    answers.push([direct.status, direct.body.code]);
  }
  assert.deepEqual(answers, [[400, 'invalid_credentials'], [400, 'invalid_credentials']]);
  const sessions = await server.db.query('select count(*)::int as n from auth.sessions where user_id = $1', [userId]);
  assert.equal(sessions.rows[0].n, 1);
});

test('errors come in the shape of the API version the caller names', async () => {
  const body = { email: 'nobody@users.corvaneai.invalid', password: 'wrong password 1' };
  const versioned = await authPost('token?grant_type=password', body);
  assert.deepEqual([versioned.status, versioned.version, versioned.body],
    [400, '2024-01-01', { code: 'invalid_credentials', message: 'Invalid login credentials' }]);
  const legacy = await authPost('token?grant_type=password', body, {});
  assert.deepEqual([legacy.status, legacy.version, legacy.body],
    [400, null, { code: 400, error_code: 'invalid_credentials', msg: 'Invalid login credentials' }]);
});

test('a reused refresh token past the reuse interval revokes every token of its session', async () => {
  const { client, answer } = await signedInUser(server, 'leaked');
  const stolen = answer.session.refresh_token;
  const current = (await client.auth.refreshSession()).data.session!;
  await server.db.query(`update auth.refresh_tokens set updated_at = now() - interval '11 seconds' where token = $1`, [stolen]);
  assert.deepEqual([(await refresh(stolen)).body.code, (await refresh(current.refresh_token)).body.code],
    ['refresh_token_already_used', 'refresh_token_already_used']);
  // The session itself stays until its access token expires.
  assert.equal((await client.auth.getUser(current.access_token)).error, null);
});

test('verifying a second factor ends the account\'s other sessions that never passed it', async () => {
  const { client, device } = await signedInUser(server, 'two.pcs');
  const other = await secondSession(server, 'two.pcs', device);
  const otherToken = (await other.auth.getSession()).data.session!.access_token;
  await enrolTotp(client);
  // The server answers session_not_found, which the client reports as a missing session.
  assert.equal((await other.auth.getUser(otherToken)).error?.name, 'AuthSessionMissingError');
  assert.equal((await client.auth.getUser()).error, null);
});

test('a disabled account gets no new access token', async () => {
  const { client, userId } = await signedInUser(server, 'leaving');
  await server.db.query('update public.profiles set disabled_at = now() where id = $1', [userId]);
  const refreshed = await client.auth.refreshSession();
  assert.equal(refreshed.error?.status, 403);
});

test('tokens the project did not sign, expired ones, or texts that are not tokens are refused', async () => {
  const { userId } = await signedInUser(server, 'expiring');
  const exp = Math.floor(Date.now() / 1000);
  const foreign = new TokenSigner().sign({ sub: crypto.randomUUID(), role: 'authenticated', exp: exp + 600 });
  const expired = server.keys.signer.sign({ sub: userId, role: 'authenticated', session_id: crypto.randomUUID(), exp: exp - 1 });
  for (const token of [foreign, 'not-a-token', `${foreign.slice(0, -4)}AAAA`, expired]) {
    const { error } = await server.client().auth.getUser(token);
    assert.deepEqual([error?.status, error?.code], [403, 'bad_jwt'], token);
  }
  const rest = (token: string) => fetch(`${server.backendUrl}/rest/v1/domains?select=id`,
    { headers: { apikey: server.keys.publishableKey, authorization: `Bearer ${token}` } });
  const cases: [string, string, string][] = [[expired, 'PGRST303', 'JWT expired'], [foreign, 'PGRST301', '']];
  for (const [token, code, description] of cases) {
    const answer = await rest(token);
    assert.deepEqual([answer.status, ((await answer.json()) as { code: string }).code], [401, code]);
    assert.match(answer.headers.get('www-authenticate') ?? '', new RegExp(`^Bearer error="invalid_token", error_description="${description}`));
  }
});

test('the administration API needs the secret key and a strong password', async () => {
  const create = (key: string, password: string) => fetch(`${server.backendUrl}/auth/v1/admin/users`, {
    method: 'POST', headers: { apikey: key, authorization: `Bearer ${key}`, 'content-type': 'application/json', ...VERSIONED },
    body: JSON.stringify({ email: `${crypto.randomUUID()}@users.corvaneai.invalid`, password, email_confirm: true }),
  });
  assert.equal((await create(server.keys.publishableKey, PASSWORD)).status, 403);
  for (const weak of ['short1', 'no digits in here', '1234567890123']) {
    const response = await create(server.keys.secretKey, weak);
    assert.equal(response.status, 422, weak);
    assert.equal(((await response.json()) as { code: string }).code, 'weak_password');
  }
  const created = await create(server.keys.secretKey, PASSWORD);
  assert.equal(created.status, 200);
  const { id } = (await created.json()) as { id: string };

  const update = (userId: string, body: unknown) => fetch(`${server.backendUrl}/auth/v1/admin/users/${userId}`, {
    method: 'PUT', headers: { apikey: server.keys.secretKey, authorization: `Bearer ${server.keys.secretKey}`,
      'content-type': 'application/json', ...VERSIONED },
    body: JSON.stringify(body),
  });
  const codeOf = async (response: Response) => [response.status, ((await response.json()) as { code?: string }).code];
  assert.deepEqual(await codeOf(await update(id, { password: 'short1' })), [422, 'weak_password']);
  assert.deepEqual(await codeOf(await update(crypto.randomUUID(), { password: 'another pass 2' })), [404, 'user_not_found']);
  // Metadata is merged key by key, and a key given as null is removed.
  await update(id, { user_metadata: { team: 'HR', desk: 4 } });
  const merged = await update(id, { password: 'another pass 2', user_metadata: { desk: null, floor: 2 } });
  assert.deepEqual(((await merged.json()) as { user_metadata: unknown }).user_metadata, { team: 'HR', floor: 2 });
  const stored = await server.db.query(
    `select encrypted_password = extensions.crypt('another pass 2', encrypted_password) as changed from auth.users where id = $1`, [id]);
  assert.equal(stored.rows[0].changed, true);
});
