import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createClient } from '@supabase/supabase-js';
import { signedInUser, startTestServer } from './support.js';

// The REST grammar beyond plain filters, answered as the platform answers it.
const server = await startTestServer();
const alice = await signedInUser(server, 'alice', { domainId: 'HR' });
await signedInUser(server, 'bob', { domainId: 'FIN' });
const carol = await signedInUser(server, 'carol', { role: 'admin' });
const service = createClient(server.backendUrl, server.keys.secretKey, { auth: { persistSession: false, autoRefreshToken: false } });
await server.db.query(`create function public.domains_in_group(p_group text) returns setof public.domains
                         language sql stable as 'select * from public.domains where group_name = p_group'`);

test('embedded tables: an object through a foreign key, an array the other way, and !inner with a filter on it', async () => {
  const toOne = await carol.client.from('profiles').select('username, domains(name)').order('username');
  assert.deepEqual(toOne.data, [
    { username: 'alice', domains: { name: 'Human Resources' } }, { username: 'bob', domains: { name: 'Finance & Accounts' } },
    { username: 'carol', domains: null },
  ]);
  const inner = await carol.client.from('profiles').select('username, domains!inner(name)').eq('domains.name', 'Finance & Accounts');
  assert.deepEqual(inner.data, [{ username: 'bob', domains: { name: 'Finance & Accounts' } }]);
  const toMany = await carol.client.from('domains').select('id, profiles(username)').in('id', ['HR', 'CAN']).order('id');
  assert.deepEqual(toMany.data, [{ id: 'CAN', profiles: [] }, { id: 'HR', profiles: [{ username: 'alice' }] }]);
  // Row security holds inside the embedded table too.
  const own = await alice.client.from('domains').select('id, profiles(username)').eq('id', 'FIN').single();
  assert.deepEqual(own.data, { id: 'FIN', profiles: [] });
  for (const other of ['nowhere', 'branding']) {
    const unrelated = await carol.client.from('domains').select(`id, ${other}(*)`);
    assert.deepEqual([unrelated.status, unrelated.error?.code], [400, 'PGRST200'], other);
  }
});

test('operators: contains, text search, is distinct, quoted values, and the database\'s own type errors', async () => {
  const ids = (rows: { id: string }[] | null) => rows?.map((r) => r.id);
  const domains = () => alice.client.from('domains').select('id');
  const cases: [string, PromiseLike<{ data: { id: string }[] | null }>, string[]][] = [
    ['fts', domains().textSearch('name', 'engineering'), ['ENG']],
    ['fts with a configuration', domains().textSearch('name', 'engineer', { config: 'english' }), ['ENG']],
    ['websearch', domains().textSearch('name', 'quality -research', { type: 'websearch', config: 'english' }), ['QQV']],
    ['a quoted plain value stays literal', domains().eq('name', '"Finance & Accounts"'), []],
    ['a quoted value in a logic tree', domains().or('name.eq."Sales, Marketing & Business Development",id.eq.HR').order('id'), ['HR', 'SMB']],
  ];
  for (const [name, query, expected] of cases) assert.deepEqual(ids((await query).data), expected, name);

  const types = await carol.client.from('tenant_settings').select('upload_max_mb').contains('allowed_types', ['pdf', 'csv']);
  assert.equal(types.data?.length, 1);
  const inTree = await carol.client.from('tenant_settings').select('upload_max_mb').or('allowed_types.cs.{csv,pdf},upload_max_mb.eq.1');
  assert.equal(inTree.data?.length, 1);
  assert.deepEqual((await carol.client.from('tenant_settings').select('upload_max_mb').contains('allowed_types', ['exe'])).data, []);
  const distinct = await carol.client.from('profiles').select('username').filter('domain_id', 'isdistinct', 'HR').order('username');
  assert.deepEqual(distinct.data, [{ username: 'bob' }, { username: 'carol' }]);
  const like = await alice.client.from('domains').select('id').like('sort_order', '1*');
  assert.deepEqual([like.status, like.error?.code], [404, '42883']);
});

test('procedures: a returned set is selected, filtered and ordered like a table; HEAD answers no body', async () => {
  const rows = await alice.client.rpc('domains_in_group', { p_group: 'Manufacturing Plant' })
    .select('id').gte('sort_order', 13).order('id');
  assert.deepEqual(rows.data, [{ id: 'EHS' }, { id: 'ENG' }, { id: 'FAC' }]);
  const counted = await alice.client.rpc('domains_in_group', { p_group: 'Canteen' }, { count: 'exact' });
  assert.deepEqual([counted.data, counted.count], [[], 0]);
  const policy = await alice.client.rpc('session_policy').select();
  assert.equal(policy.data?.idleTimeoutMin, 15);
  const head = await alice.client.rpc('domains_in_group', { p_group: 'Manufacturing Plant' }, { head: true, count: 'exact' });
  assert.deepEqual([head.status, head.error, head.data, head.count], [200, null, null, 7]);
});

test('answers as CSV, and a range past the end is refused', async () => {
  const csv = await alice.client.from('domains').select('id, name').in('id', ['HR', 'FIN']).order('id').csv();
  assert.equal(csv.data, 'id,name\nFIN,"Finance & Accounts"\nHR,"Human Resources"');
  const past = await alice.client.from('domains').select('id', { count: 'exact' }).range(30, 39);
  assert.deepEqual([past.status, past.error?.code, past.error?.details],
    [416, 'PGRST103', 'An offset of 30 was requested, but there are only 19 rows.']);
});

test('upserts merge or keep the existing row for a caller with the right, and are refused to others', async () => {
  const refused = await alice.client.from('notification_rules').upsert({ type: 'upload', enabled: false });
  assert.deepEqual([refused.status, refused.error?.code], [403, '42501']);
  const merged = await service.from('notification_rules').upsert([{ type: 'upload', enabled: false }, { type: 'nightly', enabled: true }]);
  assert.equal(merged.status, 201);
  const kept = await service.from('notification_rules').upsert({ type: 'upload', enabled: true }, { ignoreDuplicates: true });
  assert.equal(kept.status, 201);
  const noUnique = await service.from('notification_rules').upsert({ type: 'upload', enabled: true }, { onConflict: 'enabled' });
  assert.deepEqual([noUnique.status, noUnique.error?.code], [400, '42P10']);
  const rules = await server.db.query(`select type, enabled from public.notification_rules where type in ('upload', 'nightly') order by type`);
  assert.deepEqual(rules.rows, [{ type: 'nightly', enabled: true }, { type: 'upload', enabled: false }]);
});

test('the gateway tells a missing project key from a wrong one, and the control API is readable cross-origin', async () => {
  const missing = await fetch(`${server.backendUrl}/rest/v1/domains`);
  assert.deepEqual([missing.status, ((await missing.json()) as { message: string }).message], [401, 'No API key found in request']);
  const wrong = await fetch(`${server.backendUrl}/auth/v1/settings`, { headers: { apikey: 'sb_publishable_wrong' } });
  assert.deepEqual([wrong.status, ((await wrong.json()) as { message: string }).message], [401, 'Invalid API key']);
  const info = await fetch(`${server.backendUrl}/_devserver/info`, { headers: { origin: 'app://localhost' } });
  assert.equal(info.headers.get('access-control-allow-origin'), '*');
});
