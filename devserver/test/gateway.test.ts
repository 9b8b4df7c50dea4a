import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DEFAULT_BUNDLE_DIR, readManifest } from '../src/bundle/manifest.js';
import { BOOTSTRAP, migrationText } from '../src/platform/migrations.js';
import { caller, SELF_HOSTED } from './platform-support.js';
import { startTestServer } from './support.js';

const server = await startTestServer();
const call = caller(server);
const manifest = await readManifest(DEFAULT_BUNDLE_DIR);
if (!manifest.ok) throw new Error(manifest.error);
const stack = (await server.control('GET', 'self-hosted')).body as { serverUrl: string; serviceKey: string; anonKey: string };
const query = (sql: unknown, key = stack.serviceKey) =>
  call('POST', `${SELF_HOSTED}/pg/query`, { token: key, headers: key === '' ? {} : { apikey: key }, body: { query: sql } });

test('the gateway lets only the service key through to SQL, and answers the rows of the last statement that has rows', async () => {
  assert.equal(stack.serverUrl, SELF_HOSTED);
  const refusals: [string, number, string][] = [
    ['', 401, 'No API key found in request'], [stack.anonKey, 403, 'You cannot consume this service'],
    ['not-a-key-of-this-stack', 401, 'Invalid authentication credentials'],
  ];
  for (const [key, status, message] of refusals) {
    assert.deepEqual([(await query('select 1;', key)).status, (await query('select 1;', key)).body.message], [status, message], key);
  }
  const rows = await query('create table t (n int);\ninsert into t values (1), (2);\nselect n from t order by n;\nselect n from t where n > 5;');
  assert.deepEqual([rows.status, rows.body], [200, [{ n: 1 }, { n: 2 }]]);
  assert.deepEqual((await query('select 1 as one;')).body, [{ one: 1 }]);
});

test('a gateway SQL error answers the database error with its code, message and PostgreSQL\'s own text', async () => {
  const failed = await query("select 1;\ndo $$ begin raise exception using errcode = '22023', message = 'setup is finished'; end $$;");
  assert.equal(failed.status, 400);
  assert.deepEqual([failed.body.code, failed.body.message], ['22023', 'setup is finished']);
  assert.match(failed.body.formattedError, /^ERROR: {2}22023: setup is finished\nCONTEXT: {2}PL\/pgSQL function/);
  const syntax = await query('select from from;');
  assert.equal(syntax.body.code, '42601');
  assert.match(syntax.body.formattedError, /^ERROR: {2}42601: syntax error at or near "from"\nLINE 1: select from from;\n {20}\^\n/);
  assert.equal((await query('')).status, 400);
});

test('the stack serves its own functions and public auth settings; a new stack can lack the functions or have other settings', async () => {
  const settings = await call('GET', `${SELF_HOSTED}/auth/v1/settings`, { headers: { apikey: stack.anonKey } });
  assert.deepEqual([settings.status, settings.body.disable_signup, settings.body.external.email], [200, false, true]);
  // With the bundle's migrations applied through the gateway, the stack's own setup door answers.
  assert.equal((await query(BOOTSTRAP)).status, 200);
  for (const migration of manifest.value.migrations) {
    const text = await migrationText(DEFAULT_BUNDLE_DIR, migration);
    assert.equal(text.ok && (await query(text.value)).status, 200, migration.file);
  }
  const door = await call('POST', `${SELF_HOSTED}/functions/v1/setup-company`, { headers: { 'x-corvaneai-setup-secret': 'x' }, body: { action: 'status' } });
  assert.equal(door.status, 403);

  const bare = await server.control('POST', 'self-hosted', { functions: false, authConfig: { disable_signup: true } });
  assert.equal(bare.status, 200);
  assert.notEqual(bare.body.serviceKey, stack.serviceKey);
  assert.equal((await call('POST', `${SELF_HOSTED}/functions/v1/setup-company`, { body: { action: 'status' } })).status, 404);
  const changed = await call('GET', `${SELF_HOSTED}/auth/v1/settings`, { headers: { apikey: bare.body.anonKey } });
  assert.equal(changed.body.disable_signup, true);
  // The old stack's key opens nothing on the new one.
  assert.equal((await query('select 1;')).status, 401);
  assert.deepEqual((await query('select 2 as two;', bare.body.serviceKey)).body, [{ two: 2 }]);
});
