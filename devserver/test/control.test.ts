import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startTestServer } from './support.js';

const server = await startTestServer();
const domainsUrl = `${server.backendUrl}/rest/v1/domains?select=id`;
const read = () => fetch(domainsUrl, { headers: { apikey: server.keys.publishableKey } });

test('an injected failure answers its status and body the given number of times, then requests pass again', async () => {
  const added = await server.control('POST', 'faults', { path: '/rest/v1/domains', status: 503, body: { message: 'down' }, times: 2 });
  assert.equal(added.status, 200);
  const answers = [];
  for (let i = 0; i < 3; i++) {
    const response = await read();
    answers.push([response.status, response.status === 503 ? ((await response.json()) as { message: string }).message : null]);
  }
  assert.deepEqual(answers, [[503, 'down'], [503, 'down'], [401, null]]);
});

test('a status sequence answers one request each, in order, with its headers, and null lets a request through', async () => {
  await server.control('POST', 'faults', { path: '/rest/v1/domains', statuses: [503, null, 204], headers: { 'upload-offset': '0' } });
  const answers = [];
  for (let i = 0; i < 4; i++) {
    const response = await read();
    answers.push([response.status, response.headers.get('upload-offset')]);
  }
  assert.deepEqual(answers, [[503, '0'], [401, null], [204, '0'], [401, null]]);
});

test('an injected delay holds the request, a dropped one gets no answer, and clearing ends both', async () => {
  await server.control('POST', 'faults', { path: '/functions/v1/get-branding', method: 'GET', delayMs: 400 });
  await server.control('POST', 'faults', { path: '/auth/v1/settings', drop: true });
  const started = Date.now();
  assert.equal((await fetch(`${server.backendUrl}/functions/v1/get-branding`)).status, 200);
  assert.ok(Date.now() - started >= 400);
  await assert.rejects(fetch(`${server.backendUrl}/auth/v1/settings`, { headers: { apikey: server.keys.publishableKey } }));

  await server.control('DELETE', 'faults');
  const settings = await fetch(`${server.backendUrl}/auth/v1/settings`, { headers: { apikey: server.keys.publishableKey } });
  assert.equal(((await settings.json()) as { disable_signup: boolean }).disable_signup, true);
});

test('faults and control requests with the wrong form are refused', async () => {
  for (const fields of [{ path: 'rest/v1' }, { path: '/rest', status: 99 }, { path: '/rest', times: 0 }, { path: '/rest', delayMs: -1 },
    { path: '/rest', statuses: [] }, { path: '/rest', statuses: [503, 'x'] }, { path: '/rest', headers: { a: 1 } }]) {
    assert.equal((await server.control('POST', 'faults', fields)).status, 400, JSON.stringify(fields));
  }
  assert.equal((await server.control('PUT', 'settings', { id: false })).status, 400);
  assert.equal((await server.control('PUT', 'branding', { company_name: 'x' })).status, 400);
  assert.equal((await server.control('POST', 'users', { username: 'X' })).status, 400);
  assert.equal((await server.control('POST', 'users', { username: 'key.user', password: 'correct horse 42', totpSecret: 'abc1' })).status, 400);
});

test('the control API exists only when the server was started with it', async () => {
  const plain = await startTestServer({ control: false });
  assert.equal((await plain.control('GET', 'info')).status, 404);
  assert.deepEqual((await server.control('GET', 'info')).body,
    { backendUrl: server.backendUrl, publishableKey: server.keys.publishableKey, secretKey: server.keys.secretKey });
});
