import { test } from 'node:test';
import assert from 'node:assert/strict';
import { adminCalls, errorCode } from './admin-calls.js';
import { enrolTotp, PASSWORD, secondSession, signedInUser, startTestServer, TestDevice } from './support.js';

// The administration functions against the stand-in: each action's effect, its refusals, and that a plain user
// can call none of them.

const server = await startTestServer();
const admin = await signedInUser(server, 'asha', { role: 'admin', level2Password: 'level two secret 9' });
const plain = await signedInUser(server, 'bala', { domainId: 'QQV' });

const { call, asAdmin, expectOk, refusals } = adminCalls(server, admin.client);

const audit = async (action: string) =>
  (await server.db.query('select actor_id, target_id, reason from public.admin_audit where action = $1 order by id', [action])).rows;

async function signIn(username: string, password: string) {
  const device = new TestDevice();
  await server.control('POST', 'devices', { publicKey: device.publicKey });
  return server.fn('sign-in', device.signIn(username, password));
}

const NEW_USER = {
  action: 'create', username: 'chitra', displayName: 'Chitra Rao', password: 'first secret 11',
  level2Password: 'second secret 22', role: 'user', domainId: 'PRD', dailyTokenLimit: 5000,
};

test('an administrator creates a user who signs in with the chosen password and is listed', async () => {
  const { userId } = await expectOk(asAdmin('admin-users', NEW_USER));
  assert.equal((await signIn('chitra', NEW_USER.password)).status, 200);
  const { users } = await expectOk(asAdmin('admin-users', { action: 'list' }));
  const listed = users.find((u: any) => u.id === userId);
  assert.deepEqual([listed.username, listed.displayName, listed.role, listed.domainId, listed.dailyTokenLimit, listed.mfaEnrolled],
    ['chitra', 'Chitra Rao', 'user', 'PRD', 5000, false]);
  assert.ok(listed.lastSignInAt);
  assert.deepEqual((await audit('user.create')).map((r) => r.target_id), [userId]);

  await refusals('admin-users', [
    ['a taken user name', { ...NEW_USER }, 400, 'BAD_REQUEST'],
    ['a user without a domain', { ...NEW_USER, username: 'dev1', domainId: null }, 400, 'BAD_REQUEST'],
    ['an administrator with a domain', { ...NEW_USER, username: 'dev2', role: 'admin' }, 400, 'BAD_REQUEST'],
    ['an unknown domain', { ...NEW_USER, username: 'dev3', domainId: 'ZZZ' }, 400, 'BAD_REQUEST'],
    ['a weak password', { ...NEW_USER, username: 'dev4', password: 'short1' }, 400, 'BAD_REQUEST'],
    ['equal passwords', { ...NEW_USER, username: 'dev5', level2Password: NEW_USER.password }, 400, 'BAD_REQUEST'],
    ['a limit above the maximum', { ...NEW_USER, username: 'dev6', dailyTokenLimit: 1_000_000_001 }, 400, 'BAD_REQUEST'],
    ['an upper-case user name', { ...NEW_USER, username: 'Dev7' }, 400, 'BAD_REQUEST'],
    ['an unknown action', { action: 'delete' }, 400, 'BAD_REQUEST'],
  ]);
  // A refused profile leaves no auth account behind.
  const accounts = await server.db.query(`select count(*)::int as n from auth.users where email like 'dev%'`);
  assert.equal(accounts.rows[0].n, 0);
});

test('updates change only the given fields, and the last administrator keeps the role', async () => {
  const { userId } = await expectOk(asAdmin('admin-users', { ...NEW_USER, username: 'deepa' }));
  await expectOk(asAdmin('admin-users', { action: 'rename', userId, displayName: ' Deepa K ' }));
  await expectOk(asAdmin('admin-users', { action: 'update', userId, domainId: 'ENG', dailyTokenLimit: null }));
  const row = (await server.db.query('select display_name, domain_id, daily_token_limit, role from public.profiles where id = $1', [userId])).rows[0];
  assert.deepEqual(row, { display_name: 'Deepa K', domain_id: 'ENG', daily_token_limit: null, role: 'user' });
  await refusals('admin-users', [
    ['rename with another field', { action: 'rename', userId, role: 'admin' }, 400, 'BAD_REQUEST'],
    ['an administrator keeping a domain', { action: 'update', userId, role: 'admin' }, 400, 'BAD_REQUEST'],
    ['the only administrator becoming a user', { action: 'update', userId: admin.userId, role: 'user', domainId: 'ADM' }, 400, 'BAD_REQUEST'],
    ['an unknown user', { action: 'rename', userId: '00000000-0000-4000-8000-000000000000', displayName: 'X' }, 404, 'NOT_FOUND'],
  ]);
});

test('passwords are set in the form the sign-in function checks, and never equal the Level-2 password', async () => {
  const { userId } = await expectOk(asAdmin('admin-users', { ...NEW_USER, username: 'esha' }));
  await expectOk(asAdmin('admin-users', { action: 'setPassword', userId, password: 'changed secret 33', reason: 'Forgotten password' }));
  assert.equal(errorCode(await signIn('esha', NEW_USER.password)), 'INVALID_CREDENTIALS');
  assert.equal((await signIn('esha', 'changed secret 33')).status, 200);
  await expectOk(asAdmin('admin-users', { action: 'setLevel2', userId, password: 'other level two 44', reason: 'New Level-2' }));
  const level2 = await server.db.query(
    'select password_hash = extensions.crypt($2, password_hash) as matches from private.level2_passwords where user_id = $1',
    [userId, 'other level two 44']);
  assert.equal(level2.rows[0].matches, true);
  await refusals('admin-users', [
    ['a login password equal to the Level-2 one', { action: 'setPassword', userId, password: 'other level two 44', reason: 'Reset' }, 409, 'PASSWORD_REUSED'],
    ['a Level-2 password equal to the login one', { action: 'setLevel2', userId, password: 'changed secret 33', reason: 'Reset' }, 409, 'PASSWORD_REUSED'],
    ['a reason of two characters', { action: 'setPassword', userId, password: 'changed secret 55', reason: ' ab ' }, 400, 'BAD_REQUEST'],
    ['no reason', { action: 'setLevel2', userId, password: 'changed secret 55' }, 400, 'BAD_REQUEST'],
  ]);
  assert.deepEqual((await audit('user.set_password')).map((r) => r.reason), ['Forgotten password']);
});

test('locks, disabling and forced sign-out take effect on the user\'s sessions', async () => {
  await expectOk(asAdmin('admin-users', { ...NEW_USER, username: 'farah' }));
  const farah = await signedInUser(server, 'farida', { domainId: 'HR' });
  const session = (await farah.client.auth.getSession()).data.session!;
  // The user's open window listens on its own channel and hears the sign-out at once.
  const heard: unknown[] = [];
  const channel = farah.client.channel(`user:${farah.userId}`, { config: { private: true } })
    .on('broadcast', { event: 'force_logout' }, (message) => heard.push(message.payload));
  assert.equal(await new Promise((resolve) => channel.subscribe((state) => state !== 'CLOSED' && resolve(state))), 'SUBSCRIBED');

  await expectOk(asAdmin('admin-users', { action: 'forceLogout', userId: farah.userId, reason: 'Left the desk open' }));
  for (let i = 0; i < 100 && heard.length === 0; i++) await new Promise((resolve) => setTimeout(resolve, 20));
  assert.deepEqual(heard, [{ reason: 'Left the desk open' }]);
  await farah.client.removeChannel(channel);
  const refreshed = await server.client().auth.refreshSession({ refresh_token: session.refresh_token });
  assert.ok(refreshed.error, 'the refresh token of an ended session still works');
  const events = await server.db.query('select event from public.login_events where user_id = $1 order by id', [farah.userId]);
  assert.equal(events.rows.at(-1)?.event, 'forced_logout');

  await expectOk(asAdmin('admin-users', { action: 'disable', userId: farah.userId, reason: 'Left the company' }));
  assert.equal(errorCode(await signIn('farida', PASSWORD)), 'ACCOUNT_DISABLED');
  await expectOk(asAdmin('admin-users', { action: 'enable', userId: farah.userId }));
  assert.equal((await signIn('farida', PASSWORD)).status, 200);

  await server.db.query('update public.profiles set locked_at = now(), failed_logins = 5 where id = $1', [farah.userId]);
  assert.equal(errorCode(await signIn('farida', PASSWORD)), 'ACCOUNT_LOCKED');
  await expectOk(asAdmin('admin-users', { action: 'unlock', userId: farah.userId }));
  assert.equal((await signIn('farida', PASSWORD)).status, 200);

  await refusals('admin-users', [
    ['disabling without a reason', { action: 'disable', userId: farah.userId }, 400, 'BAD_REQUEST'],
    ['disabling oneself', { action: 'disable', userId: admin.userId, reason: 'Testing' }, 400, 'BAD_REQUEST'],
    ['an id that is no uuid', { action: 'unlock', userId: 'farida' }, 400, 'BAD_REQUEST'],
  ]);
});

test('recovery codes come ten at a time in their alphabet, replace the earlier ones and are counted', async () => {
  const first = await expectOk(asAdmin('admin-users', { action: 'generateRecoveryCodes' }));
  assert.equal(first.codes.length, 10);
  for (const code of first.codes) assert.match(code, /^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){3}$/);
  assert.equal(new Set(first.codes).size, 10);
  const second = await expectOk(asAdmin('admin-users', { action: 'generateRecoveryCodes', reason: 'x', level2Password: 'level two secret 9' }));
  assert.ok(!second.codes.some((code: string) => first.codes.includes(code)));
  const status = await expectOk(asAdmin('admin-users', { action: 'recoveryStatus' }));
  assert.deepEqual([status.total, status.unused, status.createdAt], [10, 10, second.createdAt]);
  const stored = await server.db.query('select code_sha256 from private.recovery_codes where user_id = $1', [admin.userId]);
  assert.ok(!JSON.stringify(stored.rows).includes(second.codes[0]!.replace(/-/g, '')));
  await refusals('admin-users', [
    ['a wrong Level-2 password', { action: 'generateRecoveryCodes', level2Password: 'not the one 12' }, 401, 'LEVEL2_INVALID'],
    ['a reason over 200 characters', { action: 'generateRecoveryCodes', reason: 'r'.repeat(201) }, 400, 'BAD_REQUEST'],
  ]);
});

test('provider keys are stored, tested, replaced and revoked, and never answered back', async () => {
  const key = 'sk-test-abcdefgh1234';
  const { provider } = await expectOk(asAdmin('admin-keys', { action: 'add', provider: 'openai', label: 'Main', apiKey: key }));
  assert.deepEqual([provider.provider, provider.label, provider.key_last4, provider.status], ['openai', 'Main', '1234', 'untested']);
  const providerId = provider.id;
  const read = await admin.client.from('ai_providers').select('*');
  assert.ok(!JSON.stringify(read.data).includes(key));
  assert.equal((await admin.client.rpc('svc_provider_for_test', { p_provider_id: providerId })).error?.code, '42501');

  assert.deepEqual((await expectOk(asAdmin('admin-keys', { action: 'test', providerId }))).status, 'active');
  const calls = (await server.control('GET', 'ai-provider')).body.calls;
  assert.equal(calls.at(-1).headers.authorization, `Bearer ${key}`);
  await server.control('PUT', 'ai-provider', { answer: { pieces: [], status: 401 } });
  const rejected = await expectOk(asAdmin('admin-keys', { action: 'test', providerId }));
  assert.deepEqual([rejected.status, rejected.message], ['error', 'Key rejected by provider.']);
  await server.control('PUT', 'ai-provider', { answer: { pieces: [], status: 503 } });
  const down = await expectOk(asAdmin('admin-keys', { action: 'test', providerId }));
  assert.deepEqual([down.status, down.message], ['error', 'Provider not reachable — check the internet connection and try again.']);
  await server.control('DELETE', 'ai-provider');

  const replaced = await expectOk(asAdmin('admin-keys', { action: 'replace', providerId, apiKey: 'sk-next-key-9876' }));
  assert.deepEqual([replaced.provider.key_last4, replaced.provider.status], ['9876', 'untested']);
  await expectOk(asAdmin('admin-keys', { action: 'revoke', providerId, reason: 'Key leaked' }));
  const keys = await server.db.query('select count(*)::int as n from private.provider_keys where provider_id = $1', [providerId]);
  assert.equal(keys.rows[0].n, 0);

  await refusals('admin-keys', [
    ['an unknown provider', { action: 'add', provider: 'acme', label: 'X', apiKey: key }, 400, 'BAD_REQUEST'],
    ['a key of seven characters', { action: 'add', provider: 'openai', label: 'X', apiKey: 'sk-1234' }, 400, 'BAD_REQUEST'],
    ['a key with a line break', { action: 'add', provider: 'openai', label: 'X', apiKey: 'sk-1234\n5678' }, 400, 'BAD_REQUEST'],
    ['Azure without its address', { action: 'add', provider: 'azure_openai', label: 'X', apiKey: key }, 400, 'BAD_REQUEST'],
    ['Azure at a plain address', { action: 'add', provider: 'azure_openai', label: 'X', apiKey: key, baseUrl: 'http://co.openai.azure.com' }, 400, 'BAD_REQUEST'],
    ['an address for another provider', { action: 'add', provider: 'google', label: 'X', apiKey: key, baseUrl: 'https://co.openai.azure.com' }, 400, 'BAD_REQUEST'],
    ['replacing a revoked key', { action: 'replace', providerId, apiKey: 'sk-again-5555' }, 400, 'BAD_REQUEST'],
    ['testing a revoked key', { action: 'test', providerId }, 404, 'NOT_FOUND'],
  ]);
  await expectOk(asAdmin('admin-keys', { action: 'add', provider: 'azure_openai', label: 'Azure', apiKey: key, baseUrl: 'https://co.openai.azure.com' }));
});

test('routes, tier defaults, prices, budgets, the rate and domain switches follow their rules', async () => {
  const { provider } = await expectOk(asAdmin('admin-keys', { action: 'add', provider: 'anthropic', label: 'Claude', apiKey: 'sk-ant-0000abcd' }));
  const price = (fields: Record<string, unknown>) => asAdmin('admin-settings', {
    action: 'setPrice', provider: 'anthropic', modelId: 'model-a', displayName: 'Model A', tier: 'premium', classifier: false,
    inputPerMtok: 3, cachedInputPerMtok: 0.3, outputPerMtok: 15.1234, ...fields,
  });
  const { priceId } = await expectOk(price({}));
  await expectOk(price({ id: priceId, displayName: 'Model A+' }));
  await expectOk(price({ modelId: 'model-b', displayName: 'Model B', tier: 'economy', outputPerMtok: null }));
  const tiers = await expectOk(asAdmin('admin-keys', { action: 'applyTierDefaults', providerId: provider.id }));
  const premium = (await server.db.query(`select count(*)::int as n from public.domains where default_tier in ('premium', 'economy')`)).rows[0].n;
  assert.deepEqual([tiers.routesSet, tiers.missingTiers], [premium, ['standard']]);

  const route = { action: 'setRoute', scope: 'default', scopeId: null, providerId: provider.id, model: 'model-a', classifierProviderId: null, classifierModel: null, maxOutputTokens: 2000, temperature: 0.25 };
  const { routeId } = await expectOk(asAdmin('admin-settings', route));
  assert.equal((await expectOk(asAdmin('admin-settings', { ...route, model: 'model-b' }))).routeId, routeId);
  await expectOk(asAdmin('admin-settings', { action: 'deleteRoute', routeId, reason: 'Not needed' }));

  const budget = { action: 'setBudget', scope: 'domain', scopeId: 'QQV', dailyTokens: 900000, userDailyTokens: 40000, monthlyCostLimit: 25000.5, currency: 'INR', alertPcts: [50, 80, 100], limitAction: 'notify' };
  const { budgetId } = await expectOk(asAdmin('admin-settings', budget));
  const stored = (await server.db.query('select alert_pcts, limit_action, monthly_cost_limit from public.budgets where id = $1', [budgetId])).rows[0];
  assert.deepEqual(stored, { alert_pcts: [50, 80, 100], limit_action: 'notify', monthly_cost_limit: '25000.50' });
  await expectOk(asAdmin('admin-settings', { action: 'deleteBudget', budgetId, reason: 'Reset the limits' }));
  await expectOk(asAdmin('admin-settings', { action: 'setUsdInrRate', rate: 83.1234 }));
  assert.equal((await server.db.query('select usd_inr_rate from public.tenant_settings')).rows[0].usd_inr_rate, '83.1234');

  await expectOk(asAdmin('admin-settings', { action: 'setDomainEnabled', domainId: 'CAN', enabled: false, reason: 'Closed' }));
  assert.equal((await server.db.query(`select enabled from public.domains where id = 'CAN'`)).rows[0].enabled, false);
  assert.deepEqual((await audit('domain.disable')).map((r) => [r.target_id, r.reason]), [['CAN', 'Closed']]);

  await refusals('admin-settings', [
    ['a temperature with three decimals', { ...route, temperature: 0.125 }, 400, 'BAD_REQUEST'],
    ['a temperature above 2', { ...route, temperature: 2.01 }, 400, 'BAD_REQUEST'],
    ['a classifier model without its provider', { ...route, classifierModel: 'model-b' }, 400, 'BAD_REQUEST'],
    ['a default route with a scope id', { ...route, scopeId: 'QQV' }, 400, 'BAD_REQUEST'],
    ['a route for an unknown user', { ...route, scope: 'user', scopeId: '00000000-0000-4000-8000-000000000000' }, 400, 'BAD_REQUEST'],
    ['an output limit above 64,000', { ...route, maxOutputTokens: 64001 }, 400, 'BAD_REQUEST'],
    ['falling alert percentages', { ...budget, alertPcts: [80, 50] }, 400, 'BAD_REQUEST'],
    ['an alert percentage off the list', { ...budget, alertPcts: [55] }, 400, 'BAD_REQUEST'],
    ['five alert percentages', { ...budget, alertPcts: [50, 60, 70, 80, 90] }, 400, 'BAD_REQUEST'],
    ['a per-user limit on the company budget', { ...budget, scope: 'client', scopeId: null }, 400, 'BAD_REQUEST'],
    ['a cost with three decimals', { ...budget, monthlyCostLimit: 1.005 }, 400, 'BAD_REQUEST'],
    ['another currency', { ...budget, currency: 'EUR' }, 400, 'BAD_REQUEST'],
    ['a price with five decimals', { action: 'setPrice', provider: 'openai', modelId: null, displayName: 'X', tier: 'standard', classifier: false, inputPerMtok: 1.00001, cachedInputPerMtok: null, outputPerMtok: null }, 400, 'BAD_REQUEST'],
    ['a rate below 1', { action: 'setUsdInrRate', rate: 0.5 }, 400, 'BAD_REQUEST'],
    ['a rate with five decimals', { action: 'setUsdInrRate', rate: 83.12345 }, 400, 'BAD_REQUEST'],
    ['deleting a route without a reason', { action: 'deleteRoute', routeId, reason: '' }, 400, 'BAD_REQUEST'],
    ['deleting a budget twice', { action: 'deleteBudget', budgetId, reason: 'Again please' }, 404, 'NOT_FOUND'],
    ['switching an unknown domain', { action: 'setDomainEnabled', domainId: 'ZZ', enabled: true }, 404, 'NOT_FOUND'],
  ]);
});

test('a plain user, a missing token and an administrator short of the second factor are refused everywhere', async () => {
  const bodies: [string, Record<string, unknown>][] = [
    ['admin-users', { action: 'list' }],
    ['admin-users', { ...NEW_USER, username: 'gita' }],
    ['admin-users', { action: 'unlock', userId: plain.userId }],
    ['admin-keys', { action: 'add', provider: 'openai', label: 'Mine', apiKey: 'sk-user-00001111' }],
    ['admin-settings', { action: 'setUsdInrRate', rate: 90 }],
    ['admin-settings', { action: 'setDomainEnabled', domainId: 'QQV', enabled: false }],
  ];
  for (const [name, body] of bodies) {
    const answer = await call(plain.client, name, body);
    assert.deepEqual([answer.status, errorCode(answer)], [403, 'FORBIDDEN'], `${name} ${body.action}`);
    const anonymous = await server.fn(name, body);
    assert.deepEqual([anonymous.status, errorCode(anonymous)], [401, 'BAD_SIGNATURE'], `${name} ${body.action} without a token`);
  }
  assert.equal((await server.db.query(`select count(*)::int as n from public.profiles where username = 'gita'`)).rows[0].n, 0);
  assert.equal((await admin.client.rpc('admin_list_users')).error, null);
  assert.equal((await plain.client.rpc('admin_list_users')).error?.code, '42501');

  const second = await signedInUser(server, 'hari', { role: 'backup_admin' });
  await enrolTotp(second.client);
  const aal1 = await secondSession(server, 'hari', second.device);
  assert.equal(errorCode(await call(aal1, 'admin-users', { action: 'list' })), 'FORBIDDEN');
  await expectOk(call(second.client, 'admin-users', { action: 'list' }));
});
