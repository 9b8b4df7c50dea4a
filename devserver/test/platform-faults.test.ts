import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BROKER, caller, fetchVia, MANAGEMENT, sha256 } from './platform-support.js';
import { startTestServer } from './support.js';

const server = await startTestServer();
const call = caller(server);
const viaFetch = fetchVia(server.port);
const account = (await server.control('POST', 'management/accounts', {})).body as { accessToken: string; organizations: { id: string }[] };
const token = account.accessToken;
const organizations = () => call('GET', `${MANAGEMENT}/v1/organizations`, { token });
const projects = async () => (await call('GET', `${MANAGEMENT}/v1/projects`, { token })).body as { name: string }[];
const createProject = (name: string) => call('POST', `${MANAGEMENT}/v1/projects`, {
  token, body: { name, organization_slug: account.organizations[0].id, db_pass: 'a long database password', region: 'ap-south-1' },
});
const fault = async (fields: Record<string, unknown>) => assert.equal((await server.control('POST', 'faults', fields)).status, 200);

test('a status fault answers its status, body and headers on its host only, the given number of times', async () => {
  await fault({ host: 'auth-broker.halvreth.example', path: '/corvane-ai/supabase/auth/oauth/token', status: 503, body: '<html>busy</html>', headers: { 'content-type': 'text/html' }, times: 2 });
  await fault({ host: 'api.supabase.com', path: '/v1/organizations', status: 401, headers: { 'www-authenticate': 'Basic realm="gateway"' }, times: 1 });
  const broker = () => call('POST', `${BROKER}/oauth/token/supabase-v1`, { body: { grantType: 'password' } });
  const first = await broker();
  assert.deepEqual([first.status, first.text, first.headers.get('content-type')], [503, '<html>busy</html>', 'text/html']);
  assert.equal((await broker()).status, 503);
  assert.equal((await broker()).status, 400);
  const refused = await organizations();
  assert.deepEqual([refused.status, refused.headers.get('www-authenticate')], [401, 'Basic realm="gateway"']);
  assert.equal((await organizations()).status, 200);
});

test('a delay holds the answer; a stall never finishes it, before or after the head', async () => {
  await fault({ path: '/v1/organizations', delayMs: 300, times: 1 });
  const started = Date.now();
  assert.equal((await organizations()).status, 200);
  assert.ok(Date.now() - started >= 300);
  for (const stall of ['answer', 'body']) {
    await fault({ path: '/v1/organizations', stall, times: 1 });
    const outcome = viaFetch(`${MANAGEMENT}/v1/organizations`, { headers: { authorization: `Bearer ${token}` }, signal: AbortSignal.timeout(400) });
    await assert.rejects(outcome, Error, stall);
  }
  assert.equal((await organizations()).status, 200);
});

test('a dropped connection before the service leaves no side effect; one dropped after it does', async () => {
  await fault({ path: '/v1/projects', method: 'POST', drop: true, times: 1 });
  await assert.rejects(createProject('never made'));
  await fault({ path: '/v1/projects', method: 'POST', dropAfter: true, times: 1 });
  await assert.rejects(createProject('made, answer lost'));
  assert.deepEqual((await projects()).map((p) => p.name), ['made, answer lost']);
});

test('a redirect is answered and not followed; an oversize answer is exactly that long, declared or chunked', async () => {
  await fault({ path: '/v1/organizations', redirect: 'https://elsewhere.example/v1/organizations', times: 1 });
  const since = (await server.control('GET', 'requests')).body.at(-1)?.seq ?? 0;
  const moved = await organizations();
  assert.deepEqual([moved.status, moved.headers.get('location')], [302, 'https://elsewhere.example/v1/organizations']);
  assert.equal((await server.control('GET', `requests?since=${since}`)).body.length, 1);

  for (const chunked of [false, true]) {
    await fault({ path: '/v1/organizations', oversize: { bytes: 8 * 1024 * 1024 + 1, chunked }, times: 1 });
    const answer = await viaFetch(`${MANAGEMENT}/v1/organizations`, { headers: { authorization: `Bearer ${token}` } });
    assert.equal(answer.headers.get('content-length'), chunked ? null : '8388609');
    assert.equal(answer.headers.get('transfer-encoding'), chunked ? 'chunked' : null);
    assert.equal((await answer.arrayBuffer()).byteLength, 8 * 1024 * 1024 + 1);
  }
});

test('the request log shows what each host received, with credentials only as their digests', async () => {
  await server.control('DELETE', 'requests');
  await createProject('logged');
  await call('POST', `${BROKER}/oauth/revoke/supabase-v1`, { body: { refreshToken: 'a-refresh-token' } });
  const all = (await server.control('GET', 'requests')).body as { host: string; method: string; path: string; headers: Record<string, string>; body: string }[];
  assert.deepEqual(all.map((r) => [r.host, r.method, r.path]), [
    ['api.supabase.com', 'POST', '/v1/projects'], ['auth-broker.halvreth.example', 'POST', '/corvane-ai/supabase/auth/oauth/revoke/supabase-v1'],
  ]);
  assert.equal(all[0].headers.authorization, `sha256:${sha256(`Bearer ${token}`)}`);
  assert.equal(JSON.parse(all[0].body).db_pass, `sha256:${sha256('a long database password')}`);
  assert.equal(JSON.parse(all[1].body).refreshToken, `sha256:${sha256('a-refresh-token')}`);
  assert.ok(!JSON.stringify(all).includes(token));
  const broker = (await server.control('GET', 'requests?host=auth-broker.halvreth.example')).body;
  assert.equal(broker.length, 1);
});

test('fault and log controls refuse requests of the wrong form', async () => {
  for (const fields of [{ path: '/v1', stall: 'forever' }, { path: '/v1', oversize: { bytes: 1 } }, { path: '/v1', headers: { a: 1 } }, { path: '/v1', host: 7 }]) {
    assert.equal((await server.control('POST', 'faults', fields)).status, 400, JSON.stringify(fields));
  }
  for (const fields of [{ projectReadyAfterPolls: -1 }, { accessTokenSeconds: 0 }]) {
    assert.equal((await server.control('PUT', 'management/settings', fields)).status, 400, JSON.stringify(fields));
  }
});

test('faults reach every service by its host: cloud projects, the self-hosted gateway and stack, the feed', async () => {
  const { ref } = (await createProject('faulted')).body as { ref: string };
  const stack = (await server.control('GET', 'self-hosted')).body as { serviceKey: string; anonKey: string };
  const projectKey = (await server.control('GET', 'management/projects')).body.find((p: { ref: string }) => p.ref === ref).publishableKey;
  const targets: [string, string, () => Promise<{ status: number }>][] = [
    [`${ref}.supabase.co`, '/auth/v1/settings', () => call('GET', `https://${ref}.supabase.co/auth/v1/settings`, { headers: { apikey: projectKey } })],
    ['supabase.company.example', '/pg/query', () => call('POST', 'https://supabase.company.example/pg/query', { headers: { apikey: stack.serviceKey }, body: { query: 'select 1;' } })],
    ['supabase.company.example', '/auth/v1/settings', () => call('GET', 'https://supabase.company.example/auth/v1/settings', { headers: { apikey: stack.anonKey } })],
    ['www.halvreth.example', '/corvane-ai/updates/latest.json', () => call('GET', 'https://www.halvreth.example/corvane-ai/updates/latest.json')],
  ];
  for (const [host, path, request] of targets) {
    const healthy = (await request()).status;
    await fault({ host, path, status: 504, times: 1 });
    assert.ok(healthy < 300, `${host}${path}`);
    assert.deepEqual([(await request()).status, (await request()).status], [504, healthy], `${host}${path}`);
  }
  // A fault for one host leaves the same path on another alone.
  await fault({ host: 'supabase.company.example', path: '/auth/v1/settings', status: 500, times: 1 });
  assert.equal((await targets[0][2]()).status, 200);
});
