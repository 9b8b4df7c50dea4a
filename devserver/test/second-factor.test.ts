import { test } from 'node:test';
import assert from 'node:assert/strict';
import { enrolTotp, secondSession, signedInUser, startTestServer } from './support.js';

// The second factor and the procedures' own checks, enforced by the database whatever the caller sends.
const server = await startTestServer();
const ADMIN_TABLES = ['tenant_settings', 'devices', 'login_events', 'admin_audit', 'ai_providers', 'ai_routes', 'model_prices',
  'budgets', 'deletion_log', 'legal_holds', 'notifications', 'notification_rules', 'profiles'];
await server.db.query(`
  insert into public.ai_providers (id, provider, label, key_last4) values ('00000000-0000-4000-8000-000000000001', 'openai', 'Main', 'abcd');
  insert into public.ai_routes (scope, provider_id, model) values ('default', '00000000-0000-4000-8000-000000000001', 'gpt');
  insert into public.model_prices (provider, display_name, tier) values ('openai', 'GPT', 'standard');
  insert into public.budgets (scope, daily_tokens) values ('client', 1000000000);
  insert into public.deletion_log (table_name, filter, reason) values ('prompt_log', '{}', 'tidy up');
  insert into public.legal_holds (filter, reason) values ('{}', 'a court case');
  insert into public.notifications (type, title) values ('upload', 'one');
  insert into public.admin_audit (action) values ('test.seed');`);

test('an account with a verified factor reaches nothing at aal1, neither tables nor procedures, and all at aal2', async () => {
  const admin = await signedInUser(server, 'dora', { role: 'admin' });
  const { raise } = await enrolTotp(admin.client);
  const aal1 = await secondSession(server, 'dora', admin.device);
  const reads = async (client: typeof aal1) => Promise.all(ADMIN_TABLES.map(async (table) => {
    const { data, error } = await client.from(table).select('*');
    assert.equal(error, null, table);
    return [table, data!.length > 0];
  }));
  assert.deepEqual(await reads(aal1), ADMIN_TABLES.map((t) => [t, false]));
  assert.equal((await aal1.rpc('mark_notifications_read', { p_ids: [] })).error?.code, '42501');
  assert.equal((await aal1.rpc('my_usage_today')).error?.code, '42501');
  assert.equal((await aal1.from('profiles').update({ eula_accepted_at: new Date().toISOString() }).eq('id', admin.userId).select()).data?.length, 0);

  // Stored files and channel messages too, read as the session's own claims.
  const claimsOf = async (client: typeof aal1) =>
    JSON.parse(Buffer.from((await client.auth.getSession()).data.session!.access_token.split('.')[1], 'base64url').toString());
  await server.db.query(`insert into storage.objects (bucket_id, name) values ('uploads', $1)`, [`${admin.userId}/u1/a.pdf`]);
  await server.db.query(`insert into realtime.messages (topic, extension, payload) values ('admin:notifications', 'broadcast', '{}')`);
  const visible = async (client: typeof aal1) => {
    const db = await server.db.pool.connect();
    try {
      await db.query('begin');
      await db.query('set local role authenticated');
      await db.query(`select set_config('request.jwt.claims', $1, true), set_config('realtime.topic', 'admin:notifications', true)`,
        [JSON.stringify(await claimsOf(client))]);
      const objects = (await db.query(`select count(*)::int as n from storage.objects`)).rows[0].n;
      const messages = (await db.query(`select count(*)::int as n from realtime.messages`)).rows[0].n;
      return [objects, messages];
    } finally {
      await db.query('rollback');
      db.release();
    }
  };
  assert.deepEqual(await visible(aal1), [0, 0]);

  await raise(aal1);
  assert.deepEqual(await reads(aal1), ADMIN_TABLES.map((t) => [t, true]));
  assert.deepEqual(await visible(aal1), [1, 1]);
  assert.equal((await aal1.rpc('mark_notifications_read', { p_ids: [] })).error, null);
});

test('the records procedures keep name only the caller\'s own prompts, PCs and factors', async () => {
  const erin = await signedInUser(server, 'erin');
  const finn = await signedInUser(server, 'finn');
  const prompt = (await server.db.query(`insert into public.prompt_log (user_id, prompt, decision) values ($1, 'q', 'allowed') returning id`,
    [erin.userId])).rows[0].id;
  const finnsPrompt = (await server.db.query(`insert into public.prompt_log (user_id, prompt, decision) values ($1, 'q', 'allowed') returning id`,
    [finn.userId])).rows[0].id;
  const record = (fields: Record<string, unknown>) => erin.client.rpc('log_export', {
    p_prompt_id: prompt, p_export_type: 'docx', p_file_name: 'a.docx', p_sha256: 'a'.repeat(64), p_device_id: erin.device.deviceId, ...fields,
  });
  const cases: [string, Record<string, unknown>, string | null][] = [
    ['the own prompt on the own PC', {}, null],
    ['no prompt and no PC', { p_prompt_id: null, p_device_id: null }, null],
    ['another user\'s PC', { p_device_id: finn.device.deviceId }, '22023'],
    ['another user\'s prompt', { p_prompt_id: finnsPrompt }, '22023'],
    ['an unknown prompt', { p_prompt_id: crypto.randomUUID() }, '22023'],
  ];
  for (const [name, fields, code] of cases) assert.equal((await record(fields)).error?.code ?? null, code, name);

  assert.equal((await erin.client.rpc('log_mfa_change', { p_action: 'enrolled' })).error?.code, '22023');
  await enrolTotp(erin.client);
  assert.equal((await erin.client.rpc('log_mfa_change', { p_action: 'enrolled' })).error, null);
  assert.equal((await erin.client.rpc('log_mfa_change', { p_action: 'removed' })).error?.code, '22023');
});

test('tokens left today follow the personal, user, domain and company limits', async () => {
  const uma = await signedInUser(server, 'uma', { domainId: 'HR' });
  const vic = await signedInUser(server, 'vic', { domainId: 'HR' });
  await server.db.query('delete from public.budgets');
  await server.db.query(`insert into public.usage_daily (day, user_id, domain_id, input_tokens, output_tokens)
    values ((now() at time zone 'Asia/Kolkata')::date, $1, 'HR', 600, 400), ((now() at time zone 'Asia/Kolkata')::date, $2, 'HR', 5000, 0)`,
  [uma.userId, vic.userId]);
  const cases: [string, string, [number, number]][] = [
    ['the domain default', '', [100000, 99000]],
    ['a user budget', `insert into public.budgets (scope, scope_id, daily_tokens) values ('user', '${uma.userId}', 3000)`, [3000, 2000]],
    ['the lower of the profile limit and the user budget', `update public.profiles set daily_token_limit = 2500 where id = '${uma.userId}'`, [2500, 1500]],
    ['the domain\'s daily pool', `insert into public.budgets (scope, scope_id, daily_tokens) values ('domain', 'HR', 6300)`, [2500, 300]],
    ['the company\'s daily pool', `insert into public.budgets (scope, daily_tokens) values ('client', 6100)`, [2500, 100]],
  ];
  for (const [name, change, expected] of cases) {
    if (change !== '') await server.db.query(change);
    const usage = (await uma.client.rpc('my_usage_today')).data;
    assert.deepEqual([usage?.limit_tokens, usage?.tokens_left], expected, name);
  }
  assert.equal((await uma.client.rpc('my_usage_today')).data?.used_tokens, 1000);
});
