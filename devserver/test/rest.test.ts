import { test } from 'node:test';
import assert from 'node:assert/strict';
import { signedInUser, startTestServer } from './support.js';

const server = await startTestServer();
const alice = await signedInUser(server, 'alice', { domainId: 'HR' });
const bob = await signedInUser(server, 'bob', { domainId: 'FIN' });
const carol = await signedInUser(server, 'carol', { role: 'admin' });
await server.db.query(`insert into public.prompt_log (user_id, domain_id, prompt, decision)
                       values ($1, 'HR', 'alice asks', 'allowed'), ($2, 'FIN', 'bob asks', 'blocked')`, [alice.userId, bob.userId]);

test('row security: users read only their own rows, administrators read all, anonymous callers nothing', async () => {
  const profiles = await alice.client.from('profiles').select('username');
  assert.deepEqual(profiles.data, [{ username: 'alice' }]);
  const prompts = await bob.client.from('prompt_log').select('prompt');
  assert.deepEqual(prompts.data, [{ prompt: 'bob asks' }]);
  const bobsRowForAlice = await alice.client.from('profiles').select('id').eq('id', bob.userId);
  assert.deepEqual(bobsRowForAlice.data, []);
  assert.deepEqual((await alice.client.from('devices').select('device_id')).data, []);

  const all = await carol.client.from('profiles').select('username').order('username');
  assert.deepEqual(all.data?.map((r) => r.username), ['alice', 'bob', 'carol']);
  assert.equal((await carol.client.from('devices').select('device_id')).data?.length, 3);

  const anonymous = await server.client().from('profiles').select('id');
  assert.equal(anonymous.status, 401);
  assert.equal(anonymous.error?.code, '42501');
});

test('every public table has row security and the second-factor policy, and anonymous callers can reach no table or procedure', async () => {
  const exposed = await server.db.query(`
    select c.relname as name from pg_class c join pg_namespace n on n.oid = c.relnamespace
     where n.nspname = 'public' and c.relkind = 'r'
       and (not c.relrowsecurity or has_table_privilege('anon', c.oid, 'select, insert, update, delete')
            or not exists (select 1 from pg_policy p where p.polrelid = c.oid and not p.polpermissive
                             and pg_get_expr(p.polqual, p.polrelid) like '%private.aal_satisfied()%'))
    union all
    select p.proname from pg_proc p join pg_namespace n on n.oid = p.pronamespace
     where n.nspname = 'public' and has_function_privilege('anon', p.oid, 'execute')`);
  assert.deepEqual(exposed.rows, []);
});

test('every table that legal holds and deletions name exists, with row security and no page access', async () => {
  const tables = ['login_events', 'prompt_log', 'prompt_result', 'upload_log', 'export_log', 'answer_store', 'usage_daily', 'notifications'];
  const found = await server.db.query(`select c.relname as name, c.relrowsecurity as secured from pg_class c
    join pg_namespace n on n.oid = c.relnamespace where n.nspname = 'public' and c.relname = any($1) order by c.relname`, [tables]);
  assert.deepEqual(found.rows, [...tables].sort().map((name) => ({ name, secured: true })));
  for (const table of ['prompt_result', 'answer_store']) {
    assert.equal((await carol.client.from(table).select('id')).error?.code, '42501', table);
  }
});

test('a user may record the notice acceptance on the own profile and change nothing else', async () => {
  const accepted = await alice.client.from('profiles').update({ notice_accepted_at: new Date().toISOString() })
    .eq('id', alice.userId).select('notice_accepted_at').single();
  assert.equal(accepted.error, null);
  assert.ok(accepted.data?.notice_accepted_at);

  const renamed = await alice.client.from('profiles').update({ display_name: 'Mallory' }).eq('id', alice.userId);
  assert.equal(renamed.status, 403);
  const promoted = await alice.client.from('profiles').update({ role: 'admin' }).eq('id', alice.userId);
  assert.equal(promoted.status, 403);
  const others = await alice.client.from('profiles').update({ notice_accepted_at: new Date().toISOString() })
    .eq('id', bob.userId).select('id');
  assert.deepEqual(others.data, []);
  const bobsRow = await server.db.query('select notice_accepted_at, role from public.profiles where id = $1', [bob.userId]);
  assert.deepEqual(bobsRow.rows[0], { notice_accepted_at: null, role: 'user' });
  assert.equal((await alice.client.from('prompt_log').insert({ prompt: 'forged', decision: 'allowed' })).status, 403);
  assert.equal((await alice.client.from('prompt_log').delete().eq('user_id', alice.userId)).status, 403);
});

test('procedures answer the callers they are for and refuse the others', async () => {
  const policy = await alice.client.rpc('session_policy');
  assert.deepEqual(policy.data, {
    idleTimeoutMin: 15, sessionMaxHours: 12, allowCopy: false, uploadMaxMb: 50,
    allowedTypes: ['pdf', 'docx', 'xlsx', 'pptx', 'txt', 'csv', 'png', 'jpg'],
  });
  const usage = await alice.client.rpc('my_usage_today');
  assert.deepEqual([usage.data?.limit_tokens, usage.data?.tokens_left], [100000, 100000]);

  assert.equal((await alice.client.rpc('log_session_end', { p_event: 'crashed' })).error?.code, '22023');
  assert.equal((await alice.client.rpc('log_session_end', { p_event: 'logout' })).status, 204);
  const events = await server.db.query(`select event from public.login_events where user_id = $1 order by id`, [alice.userId]);
  assert.deepEqual(events.rows.map((r) => r.event), ['login_ok', 'logout']);

  await server.db.query(`insert into public.notifications (type, title) values ('upload', 'one'), ('upload', 'two')`);
  assert.equal((await alice.client.rpc('mark_notifications_read', { p_ids: [1, 2] })).error?.code, '42501');
  assert.equal((await carol.client.rpc('mark_notifications_read', { p_ids: [1, 2] })).data, 2);
  assert.equal((await carol.client.rpc('log_upload_opened', { p_upload_id: crypto.randomUUID() })).error?.code, 'P0002');

  // Service procedures are for the functions' secret key only.
  for (const client of [alice.client, carol.client]) {
    assert.equal((await client.rpc('svc_branding')).error?.code, '42501');
  }
});

test('the query grammar: filters, logic, order, ranges, counts and single objects', async () => {
  const domains = () => alice.client.from('domains');
  const ids = (rows: { id: string }[] | null) => rows?.map((r) => r.id);
  const cases: [string, PromiseLike<{ data: { id: string }[] | null }>, string[]][] = [
    ['eq', domains().select('id').eq('id', 'HR'), ['HR']],
    ['in', domains().select('id').in('id', ['HR', 'FIN', 'XX']).order('id'), ['FIN', 'HR']],
    ['ilike', domains().select('id').ilike('name', '%ENGINEER%'), ['ENG']],
    ['gt', domains().select('id').gt('sort_order', 17).order('sort_order'), ['HKP', 'CAN']],
    ['or', domains().select('id').or('id.eq.HR,and(default_tier.eq.economy,sort_order.lt.16)').order('id'), ['FAC', 'HR']],
    ['not', domains().select('id').not('default_tier', 'in', '(standard,premium)').order('id'), ['CAN', 'FAC', 'HKP', 'SEC']],
    ['quoted list', domains().select('id').in('name', ['Finance & Accounts', 'Sales, Marketing & Business Development']).order('id'),
      ['FIN', 'SMB']],
  ];
  for (const [name, query, expected] of cases) assert.deepEqual(ids((await query).data), expected, name);

  const page = await domains().select('id', { count: 'exact' }).order('sort_order', { ascending: false }).range(0, 4);
  assert.deepEqual([page.status, page.count, ids(page.data)], [206, 19, ['CAN', 'HKP', 'ITS', 'SEC', 'FAC']]);
  const head = await domains().select('*', { count: 'exact', head: true }).eq('default_tier', 'premium');
  assert.deepEqual([head.count, head.data], [5, null]);
  const aliased = await domains().select('code:id').eq('id', 'HR').single();
  assert.deepEqual(aliased.data, { code: 'HR' });
  const none = await domains().select('id').eq('id', 'XX').single();
  assert.deepEqual([none.status, none.error?.code], [406, 'PGRST116']);
  assert.equal((await domains().select('id').eq('id', 'XX').maybeSingle()).data, null);
});

test('names must be in the catalogue and values stay data', async () => {
  const column = await alice.client.from('domains').select('id, "name"; drop table public.domains; --');
  assert.deepEqual([column.status, column.error?.code], [400, '42703']);
  const value = await alice.client.from('domains').select('id').eq('name', "x' or '1'='1");
  assert.deepEqual([value.error, value.data], [null, []]);
  const badValue = await alice.client.from('domains').select('id').eq('sort_order', 'one');
  assert.deepEqual([badValue.status, badValue.error?.code], [400, '22P02']);
  assert.equal((await alice.client.from('no_such_table').select('*')).error?.code, 'PGRST205');
  assert.equal((await alice.client.rpc('no_such_function')).error?.code, 'PGRST202');
  assert.equal((await alice.client.from('domains').select('id').order('id.sideways')).status, 400);
  assert.equal((await alice.client.from('domains').update({ enabled: false }).neq('id', '')).status, 403);
});

test('a read returns at most 1,000 rows, and the count tells how many there are', async () => {
  await server.db.query(`insert into public.login_events (username, event) select 'filler', 'refused' from generate_series(1, 1005)`);
  const rows = await carol.client.from('login_events').select('id', { count: 'exact' }).eq('username', 'filler');
  assert.deepEqual([rows.data?.length, rows.count, rows.status], [1000, 1005, 206]);
  const rest = await carol.client.from('login_events').select('id').eq('username', 'filler').range(1000, 1999);
  assert.equal(rest.data?.length, 5);
});

test('cross-origin callers may read the headers the page needs', async () => {
  const url = `${server.backendUrl}/rest/v1/domains?select=id`;
  const preflight = await fetch(url, {
    method: 'OPTIONS',
    headers: { origin: 'app://localhost', 'access-control-request-method': 'GET', 'access-control-request-headers': 'apikey, authorization, prefer' },
  });
  assert.equal(preflight.status, 204);
  assert.equal(preflight.headers.get('access-control-allow-origin'), '*');
  assert.equal(preflight.headers.get('access-control-allow-headers'), 'apikey, authorization, prefer');
  const read = await fetch(url, { headers: { apikey: server.keys.publishableKey, authorization: `Bearer ${alice.answer.session.access_token}`, prefer: 'count=exact' } });
  assert.equal(read.headers.get('content-range'), '0-18/19');
  assert.match(read.headers.get('access-control-expose-headers') ?? '', /Content-Range/);
});
