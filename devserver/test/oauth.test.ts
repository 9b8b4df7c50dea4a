import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { BROKER, caller, MANAGEMENT } from './platform-support.js';
import { startTestServer } from './support.js';

const server = await startTestServer();
const call = caller(server);
const { oauthClientId } = (await server.control('GET', 'platform')).body as { oauthClientId: string };
const REDIRECT_URI = `${BROKER}/oauth/redirect/supabase-v1`;
const pkceText = () => randomBytes(32).toString('base64url');

// What the host's sign-in does up to the browser, and what the browser then does: the authorisation page
// answers with a redirect to the broker, whose page sends the browser on to the loopback listener.
async function browserRoundTrip(port = 51234, overrides: Record<string, string> = {}) {
  const verifier = pkceText();
  const state = `${port}.${pkceText()}`;
  const authorize = new URL(`${MANAGEMENT}/v1/oauth/authorize`);
  for (const [name, value] of Object.entries({
    client_id: oauthClientId, redirect_uri: REDIRECT_URI, response_type: 'code', state,
    code_challenge: createHash('sha256').update(verifier).digest('base64url'), code_challenge_method: 'S256', ...overrides,
  })) authorize.searchParams.append(name, value);
  const page = await call('GET', authorize.toString());
  assert.equal(page.status, 302, page.text);
  const toBroker = new URL(page.headers.get('location')!);
  assert.equal(`${toBroker.origin}${toBroker.pathname}`, REDIRECT_URI);
  const brokerPage = await call('GET', toBroker.toString());
  assert.equal(brokerPage.status, 302);
  const callback = new URL(brokerPage.headers.get('location')!);
  return { verifier, state, callback };
}

const exchange = (body: Record<string, unknown>) => call('POST', `${BROKER}/oauth/token/supabase-v1`, { body });

test('a sign-in through the broker: the browser reaches the loopback listener, the code becomes tokens that list organisations', async () => {
  const { verifier, state, callback } = await browserRoundTrip();
  assert.equal(`${callback.origin}${callback.pathname}`, 'http://127.0.0.1:51234/oauth/callback');
  assert.equal(callback.searchParams.get('state'), state);
  const code = callback.searchParams.get('code')!;
  const tokens = await exchange({ grantType: 'authorization_code', code, codeVerifier: verifier, redirectUri: REDIRECT_URI });
  assert.equal(tokens.status, 200, tokens.text);
  assert.equal(tokens.body.ok, true);
  assert.ok(Number.isInteger(tokens.body.expiresIn) && tokens.body.expiresIn > 0);
  const organizations = await call('GET', `${MANAGEMENT}/v1/organizations`, { token: tokens.body.accessToken });
  assert.equal(organizations.status, 200);
  assert.ok(organizations.body.length >= 1);
  // A code works once.
  const again = await exchange({ grantType: 'authorization_code', code, codeVerifier: verifier, redirectUri: REDIRECT_URI });
  assert.deepEqual([again.status, again.body.error.code], [400, 'OAUTH_REFUSED']);
});

test('a code is refused with another verifier or redirect address, and malformed grants are bad requests', async () => {
  for (const change of [{ codeVerifier: pkceText() }, { redirectUri: `${BROKER}/oauth/redirect/other` }]) {
    const { verifier, callback } = await browserRoundTrip();
    const refused = await exchange({ grantType: 'authorization_code', code: callback.searchParams.get('code'), codeVerifier: verifier, redirectUri: REDIRECT_URI, ...change });
    assert.deepEqual([refused.status, refused.body.error.code], [400, 'OAUTH_REFUSED'], JSON.stringify(change));
  }
  for (const body of [{ grantType: 'password' }, { grantType: 'authorization_code', code: 'x' }, { grantType: 'refresh_token' }]) {
    const refused = await exchange(body);
    assert.deepEqual([refused.status, refused.body.error.code], [400, 'BAD_REQUEST'], JSON.stringify(body));
  }
});

test('refresh tokens rotate: the new pair works, the old token is refused and ends the grant; revoking ends it too', async () => {
  const first = await browserRoundTrip();
  const tokens = (await exchange({ grantType: 'authorization_code', code: first.callback.searchParams.get('code'), codeVerifier: first.verifier, redirectUri: REDIRECT_URI })).body;
  const refreshed = await exchange({ grantType: 'refresh_token', refreshToken: tokens.refreshToken });
  assert.equal(refreshed.status, 200);
  assert.notEqual(refreshed.body.refreshToken, tokens.refreshToken);
  assert.notEqual(refreshed.body.accessToken, tokens.accessToken);
  assert.equal((await call('GET', `${MANAGEMENT}/v1/organizations`, { token: refreshed.body.accessToken })).status, 200);
  const reused = await exchange({ grantType: 'refresh_token', refreshToken: tokens.refreshToken });
  assert.deepEqual([reused.status, reused.body.error.code], [400, 'OAUTH_REFUSED']);
  assert.equal((await exchange({ grantType: 'refresh_token', refreshToken: refreshed.body.refreshToken })).status, 400);
  assert.equal((await call('GET', `${MANAGEMENT}/v1/organizations`, { token: refreshed.body.accessToken })).status, 401);

  const second = await browserRoundTrip();
  const live = (await exchange({ grantType: 'authorization_code', code: second.callback.searchParams.get('code'), codeVerifier: second.verifier, redirectUri: REDIRECT_URI })).body;
  const revoked = await call('POST', `${BROKER}/oauth/revoke/supabase-v1`, { body: { refreshToken: live.refreshToken } });
  assert.deepEqual([revoked.status, revoked.body], [200, { ok: true }]);
  assert.equal((await exchange({ grantType: 'refresh_token', refreshToken: live.refreshToken })).status, 400);
  assert.equal((await call('GET', `${MANAGEMENT}/v1/organizations`, { token: live.accessToken })).status, 401);
});

test('access tokens expire after the configured lifetime', async () => {
  await server.control('PUT', 'management/settings', { accessTokenSeconds: 1 });
  const { verifier, callback } = await browserRoundTrip();
  const tokens = (await exchange({ grantType: 'authorization_code', code: callback.searchParams.get('code'), codeVerifier: verifier, redirectUri: REDIRECT_URI })).body;
  await server.control('PUT', 'management/settings', { accessTokenSeconds: 3600 });
  assert.equal(tokens.expiresIn, 1);
  await new Promise((resolve) => setTimeout(resolve, 1100));
  assert.equal((await call('GET', `${MANAGEMENT}/v1/organizations`, { token: tokens.accessToken })).status, 401);
});

test('the authorisation page refuses unknown applications and addresses itself, and sends other refusals back with the state', async () => {
  for (const overrides of [{ client_id: '00000000-0000-0000-0000-000000000000' }, { redirect_uri: 'http://127.0.0.1:51234/oauth/callback' }]) {
    const authorize = new URL(`${MANAGEMENT}/v1/oauth/authorize`);
    for (const [name, value] of Object.entries({ client_id: oauthClientId, redirect_uri: REDIRECT_URI, response_type: 'code', ...overrides })) authorize.searchParams.set(name, value);
    const page = await call('GET', authorize.toString());
    assert.equal(page.status, 400, JSON.stringify(overrides));
    assert.equal(page.headers.get('location'), null);
  }
  const plain = await browserRoundTrip(50000, { code_challenge_method: 'plain' });
  assert.deepEqual([plain.callback.searchParams.get('error'), plain.callback.searchParams.get('code')], ['invalid_request', null]);
  await server.control('PUT', 'management/settings', { denyNextAuthorization: true });
  const denied = await browserRoundTrip(50001);
  assert.deepEqual([denied.callback.searchParams.get('error'), denied.callback.searchParams.get('state')], ['access_denied', denied.state]);
  assert.equal((await browserRoundTrip(50002)).callback.searchParams.get('error'), null);
});

test('the broker\'s redirect page sends the browser only to a decimal loopback port named by the state', async () => {
  const cases: [string, string | null][] = [
    ['51234.abc', 'http://127.0.0.1:51234/oauth/callback?code=c&state=51234.abc'],
    ['1.x', 'http://127.0.0.1:1/oauth/callback?code=c&state=1.x'],
    ['65535.x', 'http://127.0.0.1:65535/oauth/callback?code=c&state=65535.x'],
    ['65536.x', null], ['0.x', null], ['051234.x', null], ['+80.x', null], ['0x50.x', null], ['80', null], ['', null],
  ];
  for (const [state, target] of cases) {
    const page = await call('GET', `${REDIRECT_URI}?code=c&state=${encodeURIComponent(state)}`);
    assert.deepEqual([page.status, page.headers.get('location')], target ? [302, target] : [400, null], state);
  }
  const error = await call('GET', `${REDIRECT_URI}?error=access_denied&state=50000.s%2Bt`);
  assert.equal(error.headers.get('location'), 'http://127.0.0.1:50000/oauth/callback?state=50000.s%2Bt&error=access_denied');
});

test('the broker reaches Supabase\'s token endpoint with the application\'s secret, and says so when Supabase fails it', async () => {
  const { verifier, callback } = await browserRoundTrip();
  await server.control('DELETE', 'requests');
  await server.control('POST', 'faults', { host: 'api.supabase.com', path: '/v1/oauth/token', status: 503, times: 1 });
  const body = { grantType: 'authorization_code', code: callback.searchParams.get('code'), codeVerifier: verifier, redirectUri: REDIRECT_URI };
  const failed = await exchange(body);
  assert.deepEqual([failed.status, failed.body.error.code], [502, 'OAUTH_UNAVAILABLE']);
  const upstream = (await server.control('GET', 'requests?host=api.supabase.com')).body;
  assert.equal(upstream.length, 1);
  const form = new URLSearchParams(upstream[0].body);
  assert.deepEqual([form.get('grant_type'), form.get('client_id'), form.get('redirect_uri')], ['authorization_code', oauthClientId, REDIRECT_URI]);
  assert.match(form.get('client_secret')!, /^sha256:[0-9a-f]{64}$/);
  assert.equal(form.get('code_verifier'), `sha256:${createHash('sha256').update(verifier).digest('hex')}`);
  // The code was not used up by the failed call.
  assert.equal((await exchange(body)).status, 200);
});
