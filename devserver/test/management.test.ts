import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createClient } from '@supabase/supabase-js';
import { randomBytes } from 'node:crypto';
import { join } from 'node:path';
import { DEFAULT_BUNDLE_DIR, readManifest, readVerified } from '../src/bundle/manifest.js';
import { APPLIED_VERSIONS, BOOTSTRAP, migrationText } from '../src/platform/migrations.js';
import { caller, fetchVia, MANAGEMENT, newSecret, sha256 } from './platform-support.js';
import { PASSWORD, startTestServer, TestDevice } from './support.js';

const server = await startTestServer();
const call = caller(server);
const manifest = await readManifest(DEFAULT_BUNDLE_DIR);
if (!manifest.ok) throw new Error(manifest.error);

async function newAccount(fields: Record<string, unknown> = {}) {
  const made = await server.control('POST', 'management/accounts', fields);
  assert.equal(made.status, 200);
  return made.body as { accessToken: string; organizations: { id: string; name: string }[] };
}

async function newProject(token: string, organization: string, name = 'Corvane') {
  const created = await call('POST', `${MANAGEMENT}/v1/projects`, {
    token, body: { name, organization_slug: organization, db_pass: randomBytes(16).toString('hex'), region: 'ap-south-1' },
  });
  assert.equal(created.status, 201, created.text);
  return created.body as { ref: string; status: string };
}

const sql = (token: string, ref: string, query: string) =>
  call('POST', `${MANAGEMENT}/v1/projects/${ref}/database/query`, { token, body: { query } });

// A deployment as the host sends it: the metadata part, then the file part named by its path.
async function deploy(token: string, ref: string, slug: string, metadata: unknown, files: [string, Buffer][]) {
  const form = new FormData();
  if (metadata !== undefined) form.append('metadata', JSON.stringify(metadata));
  for (const [name, bytes] of files) form.append('file', new Blob([bytes], { type: 'application/octet-stream' }), name);
  const encoded = new Request('https://x.invalid/', { method: 'POST', body: form });
  return call('POST', `${MANAGEMENT}/v1/projects/${ref}/functions/deploy?slug=${slug}`, {
    token, headers: { 'content-type': encoded.headers.get('content-type')! }, body: new Uint8Array(await encoded.arrayBuffer()),
  });
}

const REQUIRED_AUTH = {
  disable_signup: true, external_anonymous_users_enabled: false, external_email_enabled: true, jwt_exp: 600,
  password_min_length: 10, password_required_characters: 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ:0123456789',
  refresh_token_rotation_enabled: true, security_refresh_token_reuse_interval: 10, hook_custom_access_token_enabled: true,
  hook_custom_access_token_uri: 'pg-functions://postgres/public/custom_access_token_hook', mfa_totp_enroll_enabled: true,
  mfa_totp_verify_enabled: true, mfa_phone_enroll_enabled: false, mfa_phone_verify_enabled: false,
};

test('a token sees only its own organisations and projects; no token or another kind is refused', async () => {
  const mine = await newAccount({ organizations: [{ slug: 'firstorg', name: 'First' }, { name: 'Second' }] });
  const other = await newAccount();
  const organizations = await call('GET', `${MANAGEMENT}/v1/organizations`, { token: mine.accessToken });
  assert.deepEqual(organizations.body.map((o: { id: string }) => o.id), ['firstorg', mine.organizations[1].id]);
  assert.match(mine.accessToken, /^sbp_[0-9a-f]{40}$/);

  const project = await newProject(mine.accessToken, 'firstorg');
  assert.match(project.ref, /^[a-z]{20}$/);
  const listed = await call('GET', `${MANAGEMENT}/v1/projects`, { token: mine.accessToken });
  assert.deepEqual(listed.body.map((p: { ref: string; organization_slug: string }) => [p.ref, p.organization_slug]), [[project.ref, 'firstorg']]);
  assert.deepEqual((await call('GET', `${MANAGEMENT}/v1/projects`, { token: other.accessToken })).body, []);
  assert.equal((await call('GET', `${MANAGEMENT}/v1/projects/${project.ref}`, { token: other.accessToken })).status, 404);
  for (const token of [undefined, 'sbp_0000000000000000000000000000000000000000', server.keys.secretKey]) {
    assert.equal((await call('GET', `${MANAGEMENT}/v1/organizations`, { token })).status, 401);
  }
  const foreign = await call('POST', `${MANAGEMENT}/v1/projects`, {
    token: other.accessToken, body: { name: 'x', organization_slug: 'firstorg', db_pass: 'long enough pass', region: 'ap-south-1' },
  });
  assert.equal(foreign.status, 404);
});

test('a new project comes up after the configured number of polls, and a pinned status stays', async () => {
  const { accessToken, organizations } = await newAccount();
  await server.control('PUT', 'management/settings', { projectReadyAfterPolls: 2 });
  const project = await newProject(accessToken, organizations[0].id);
  assert.equal(project.status, 'COMING_UP');
  const poll = async () => (await call('GET', `${MANAGEMENT}/v1/projects/${project.ref}`, { token: accessToken })).body.status;
  assert.deepEqual([await poll(), await poll(), await poll()], ['COMING_UP', 'COMING_UP', 'ACTIVE_HEALTHY']);
  assert.equal((await server.control('PATCH', `management/projects/${project.ref}`, { status: 'INIT_FAILED' })).status, 200);
  assert.deepEqual([await poll(), await poll()], ['INIT_FAILED', 'INIT_FAILED']);
  await server.control('PUT', 'management/settings', { projectReadyAfterPolls: 1 });
});

test('creation is refused for a bad body and at the free-plan limit, with the platform\'s words', async () => {
  const { accessToken, organizations } = await newAccount({ freeProjectLimit: 1 });
  const org = organizations[0].id;
  for (const body of [{ name: 'x', organization_slug: org, region: 'ap-south-1' }, { name: 'x', organization_slug: org, db_pass: 'long enough', region: 'mars-1' }]) {
    assert.equal((await call('POST', `${MANAGEMENT}/v1/projects`, { token: accessToken, body })).status, 400, JSON.stringify(body));
  }
  await newProject(accessToken, org);
  const refused = await call('POST', `${MANAGEMENT}/v1/projects`, {
    token: accessToken, body: { name: 'second', organization_slug: org, db_pass: 'long enough pass', region: 'ap-south-1' },
  });
  assert.equal(refused.status, 400);
  assert.match(refused.body.message.toLowerCase(), /free projects/);
});

test('API keys: the legacy pair from the start, the new kinds once created, the secret shown only when revealed', async () => {
  const { accessToken, organizations } = await newAccount();
  const { ref } = await newProject(accessToken, organizations[0].id);
  const keysUrl = `${MANAGEMENT}/v1/projects/${ref}/api-keys`;
  const before = await call('GET', keysUrl, { token: accessToken });
  assert.deepEqual(before.body.map((k: { name: string; type: string }) => [k.type, k.name]), [['legacy', 'anon'], ['legacy', 'service_role']]);
  for (const type of ['publishable', 'secret']) {
    assert.equal((await call('POST', keysUrl, { token: accessToken, body: { type, name: 'default' } })).status, 201);
  }
  assert.equal((await call('POST', keysUrl, { token: accessToken, body: { type: 'other', name: 'default' } })).status, 400);
  const masked = (await call('GET', keysUrl, { token: accessToken })).body;
  const revealed = (await call('GET', `${keysUrl}?reveal=true`, { token: accessToken })).body;
  const facts = (await server.control('GET', 'management/projects')).body.find((p: { ref: string }) => p.ref === ref);
  const keyOf = (list: { type: string; api_key: string }[], type: string) => list.find((k) => k.type === type)!.api_key;
  assert.equal(keyOf(masked, 'publishable'), facts.publishableKey);
  assert.notEqual(keyOf(masked, 'secret'), facts.secretKey);
  assert.ok(!keyOf(masked, 'secret').includes(facts.secretKey.slice(20)));
  assert.equal(keyOf(revealed, 'secret'), facts.secretKey);
});

test('SQL: several statements answer the last rows as JSON, and an error carries its SQLSTATE and leaves nothing behind', async () => {
  const { accessToken, organizations } = await newAccount();
  const { ref } = await newProject(accessToken, organizations[0].id);
  const rows = await sql(accessToken, ref, "create table t (id bigint, at timestamptz, tags text[]);\n"
    + "insert into t values (9007199254740993, '2026-01-02 03:04:05+00', '{a,b}'), (7, null, '{}');\nselect * from t order by id;\ncreate index on t (id);");
  assert.equal(rows.status, 201);
  assert.deepEqual(rows.body, [
    { id: 7, at: null, tags: [] },
    { id: '9007199254740993', at: '2026-01-02 03:04:05+00', tags: ['a', 'b'] },
  ]);
  const failed = await sql(accessToken, ref, 'begin;\ninsert into t values (1, null, null);\nselect * from missing;\ncommit;');
  assert.equal(failed.status, 400);
  assert.match(failed.body.message, /^Failed to run sql query: ERROR: {2}42P01: relation "missing" does not exist\nLINE 3: select \* from missing;\n/);
  const raised = await sql(accessToken, ref, "do $$ begin raise exception using errcode = '22023', message = 'setup is finished'; end $$;");
  assert.match(raised.body.message, /ERROR: {2}22023: setup is finished/);
  // The failed transaction was rolled back, on a connection that is usable again.
  assert.deepEqual((await sql(accessToken, ref, 'select count(*)::int as n from t where id = 1;')).body, [{ n: 0 }]);
  assert.deepEqual((await sql(accessToken, ref, 'create table u (x int);')).body, []);
});

test('auth configuration: new-project defaults, an all-or-nothing PATCH, and the project\'s public settings follow it', async () => {
  const { accessToken, organizations } = await newAccount();
  const { ref } = await newProject(accessToken, organizations[0].id);
  const configUrl = `${MANAGEMENT}/v1/projects/${ref}/config/auth`;
  assert.equal((await call('GET', configUrl, { token: accessToken })).body.disable_signup, false);
  for (const body of [{ jwt_exp: 600.5 }, { jwt_exp: 600, unknown_setting: 1 }, { password_required_characters: 'abc' }]) {
    assert.equal((await call('PATCH', configUrl, { token: accessToken, body })).status, 400, JSON.stringify(body));
  }
  assert.equal((await call('GET', configUrl, { token: accessToken })).body.jwt_exp, 3600);
  assert.equal((await call('PATCH', configUrl, { token: accessToken, body: REQUIRED_AUTH })).status, 200);
  const config = (await call('GET', configUrl, { token: accessToken })).body;
  assert.deepEqual(Object.fromEntries(Object.keys(REQUIRED_AUTH).map((k) => [k, config[k]])), REQUIRED_AUTH);
  const facts = (await server.control('GET', 'management/projects')).body.find((p: { ref: string }) => p.ref === ref);
  const settings = await call('GET', `https://${ref}.supabase.co/auth/v1/settings`, { headers: { apikey: facts.publishableKey } });
  assert.deepEqual([settings.body.disable_signup, settings.body.external.email, settings.body.external.anonymous_users], [true, true, false]);
});

test('a project provisioned through the API serves its deployed functions, and its administrator signs in with the JS client', async () => {
  const { accessToken: token, organizations } = await newAccount();
  const { ref } = await newProject(token, organizations[0].id);
  const backendUrl = `https://${ref}.supabase.co`;
  assert.equal((await call('POST', `${backendUrl}/functions/v1/setup-company`, { body: { action: 'status' } })).status, 404);
  for (const type of ['publishable', 'secret']) {
    await call('POST', `${MANAGEMENT}/v1/projects/${ref}/api-keys`, { token, body: { type, name: 'default', secret_jwt_template: type === 'secret' ? { role: 'service_role' } : undefined } });
  }
  assert.equal((await sql(token, ref, BOOTSTRAP)).status, 201);
  assert.deepEqual((await sql(token, ref, APPLIED_VERSIONS)).body, []);
  for (const migration of manifest.value.migrations) {
    const text = await migrationText(DEFAULT_BUNDLE_DIR, migration);
    assert.ok(text.ok);
    assert.equal((await sql(token, ref, text.value)).status, 201, migration.file);
  }
  await call('PATCH', `${MANAGEMENT}/v1/projects/${ref}/config/auth`, { token, body: REQUIRED_AUTH });
  const setupSecret = newSecret();
  const configured = await sql(token, ref, `select private.configure_server('${backendUrl}', '${backendUrl}', `
    + `'https://auth-broker.halvreth.example', '${sha256(setupSecret)}', '${newSecret()}', 'corvane', '${manifest.value.serverVersion}');`);
  assert.equal(configured.status, 201, configured.text);

  for (const fn of manifest.value.functions) {
    const bytes = await readVerified(join(DEFAULT_BUNDLE_DIR, 'functions', fn.path), fn.sha256);
    assert.ok(bytes.ok);
    const deployed = await deploy(token, ref, fn.name, { entrypoint_path: fn.path, name: fn.name, verify_jwt: false }, [[fn.path, bytes.value]]);
    assert.equal(deployed.status, 201, deployed.text);
    assert.deepEqual([deployed.body.slug, deployed.body.status, deployed.body.version], [fn.name, 'ACTIVE', 1]);
  }

  const secretHeader = { 'x-corvaneai-setup-secret': setupSecret };
  const status = await call('POST', `${backendUrl}/functions/v1/setup-company`, { headers: secretHeader, body: { action: 'status' } });
  assert.equal(status.status, 200, status.text);
  const keys = (await call('GET', `${MANAGEMENT}/v1/projects/${ref}/api-keys`, { token })).body;
  assert.equal(status.body.publishableKey, keys.find((k: { type: string }) => k.type === 'publishable').api_key);

  const device = new TestDevice();
  const admin = await call('POST', `${backendUrl}/functions/v1/setup-company`, {
    headers: secretHeader,
    body: { action: 'createAdmin', username: 'first.admin', displayName: 'First Admin', password: PASSWORD, level2Password: 'second secret 42', device: device.registration(setupSecret) },
  });
  assert.equal(admin.status, 200, admin.text);
  const signIn = await call('POST', `${backendUrl}/functions/v1/sign-in`, {
    headers: { apikey: status.body.publishableKey }, body: device.signIn('first.admin', PASSWORD),
  });
  assert.equal(signIn.status, 200, signIn.text);
  const client = createClient(backendUrl, status.body.publishableKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false }, global: { fetch: fetchVia(server.port) },
  });
  assert.equal((await client.auth.setSession(signIn.body.session)).error, null);
  const user = await client.auth.getUser();
  assert.equal(user.error, null);
  assert.equal(user.data.user?.id, admin.body.userId);
  const profile = await client.from('profiles').select('username, role').single();
  assert.deepEqual(profile.data, { username: 'first.admin', role: 'admin' });
});

test('a deployment needs its metadata and entrypoint, replaces the earlier version, and checks tokens unless told not to', async () => {
  const { accessToken: token, organizations } = await newAccount();
  const { ref } = await newProject(token, organizations[0].id);
  const source = (text: string) => Buffer.from(`Deno.serve(() => new Response(${JSON.stringify(text)}));`);
  assert.equal((await deploy(token, ref, 'hello', undefined, [['hello/index.js', source('v1')]])).status, 400);
  assert.equal((await deploy(token, ref, 'hello', { entrypoint_path: 'hello/index.js' }, [])).status, 400);
  assert.equal((await deploy(token, ref, 'hello', { entrypoint_path: 'hello/index.js' }, [['a.js', source('a')], ['b.js', source('b')]])).status, 400);
  assert.equal((await deploy(token, ref, 'hello', { entrypoint_path: 'hello/index.js' }, [['hello/index.js', source('v1')]])).body.version, 1);
  const second = await deploy(token, ref, 'hello', { entrypoint_path: 'hello/index.js' }, [['hello/index.js', source('v2')]]);
  assert.deepEqual([second.body.version, second.body.verify_jwt], [2, true]);

  const facts = (await server.control('GET', 'management/projects')).body.find((p: { ref: string }) => p.ref === ref);
  const anonKey = (await call('GET', `${MANAGEMENT}/v1/projects/${ref}/api-keys`, { token })).body[0].api_key;
  const invoke = (authorization?: string) => call('POST', `https://${ref}.supabase.co/functions/v1/hello`, {
    headers: authorization ? { authorization } : {}, body: {},
  });
  assert.deepEqual([(await invoke()).status, (await invoke()).body.message], [401, 'Missing authorization header']);
  assert.equal((await invoke(`Bearer ${facts.publishableKey}`)).status, 401);
  const admitted = await invoke(`Bearer ${anonKey}`);
  assert.deepEqual([admitted.status, admitted.text], [200, 'v2']);
  assert.deepEqual((await call('GET', `${MANAGEMENT}/v1/projects/${ref}/functions`, { token })).body.map((f: { slug: string }) => f.slug), ['hello']);
});
