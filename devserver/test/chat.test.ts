import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { SupabaseClient } from '@supabase/supabase-js';
import { signedInUser, startTestServer } from './support.js';

const server = await startTestServer();
let users = 0;

interface Event { event: string; data: any }

const chatRequest = (fields: Record<string, unknown> = {}) => ({
  conversationId: 'c1', sessionId: 's1', prompt: 'Summarise the visitor rules for the main gate', history: [],
  documents: [], images: [], fileRequest: false, ...fields,
});

async function newUser(fields: Record<string, unknown> = {}) {
  users += 1;
  const signedIn = await signedInUser(server, `chat.user${users}`, fields);
  const token = (await signedIn.client.auth.getSession()).data.session!.access_token;
  return { ...signedIn, token };
}

function ask(token: string | null, body: unknown, signal?: AbortSignal) {
  return fetch(`${server.backendUrl}/functions/v1/ai-chat`, {
    method: 'POST', signal,
    headers: {
      apikey: server.keys.publishableKey, 'content-type': 'application/json', accept: 'text/event-stream',
      ...(token ? { authorization: `Bearer ${token}` } : {}),
    },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
}

function parseEvents(text: string): Event[] {
  return text.split('\n\n').filter((block) => block.trim() !== '').map((block) => {
    const lines = block.split('\n');
    const event = lines.find((l) => l.startsWith('event: '))!.slice(7);
    return { event, data: JSON.parse(lines.filter((l) => l.startsWith('data: ')).map((l) => l.slice(6)).join('\n')) };
  });
}

async function events(token: string, body: unknown): Promise<Event[]> {
  const response = await ask(token, body);
  assert.equal(response.status, 200, await response.clone().text());
  assert.match(response.headers.get('content-type') ?? '', /^text\/event-stream/);
  return parseEvents(await response.text());
}

const names = (list: Event[]) => list.map((e) => e.event);
const textOf = (list: Event[]) => list.filter((e) => e.event === 'delta').map((e) => e.data.text).join('');
const script = (fields: unknown) => server.control('PUT', 'ai-provider', fields);
const ownPrompts = async (client: SupabaseClient) =>
  (await client.from('prompt_log').select('id, prompt, decision, stage, provider, model, status, input_tokens, output_tokens').order('created_at')).data!;

await server.control('POST', 'ai-routes', { provider: 'openai', model: 'gpt-standin', apiKey: 'sk-test-openai-0001' });

test('an answer streams piece by piece and is recorded under row security with its usage', async () => {
  await server.control('DELETE', 'ai-provider');
  const { client, token, userId } = await newUser();
  const response = await ask(token, chatRequest());
  assert.equal(response.status, 200);
  const reader = response.body!.getReader();
  let chunks = 0;
  let text = '';
  for (let read = await reader.read(); !read.done; read = await reader.read()) {
    chunks += 1;
    text += new TextDecoder().decode(read.value);
  }
  const list = parseEvents(text);
  assert.ok(chunks > 3, 'the answer arrives in several pieces');
  assert.deepEqual([...new Set(names(list))], ['meta', 'delta', 'end']);
  assert.match(textOf(list), /^\*\*Answer\*\* to: Summarise the visitor rules for the main gate/);
  const [meta, end] = [list[0].data, list.at(-1)!.data];
  assert.deepEqual(meta, { promptId: meta.promptId, model: 'gpt-standin', provider: 'openai', decision: 'allowed' });
  assert.equal(end.promptId, meta.promptId);
  assert.equal(end.status, 'ok');
  assert.ok(end.inputTokens > 0 && end.outputTokens > 0);
  assert.equal(end.tokensLeftToday, 100_000 - end.inputTokens - end.outputTokens);
  const { createHash } = await import('node:crypto');
  assert.equal(end.answerSha256, createHash('sha256').update(textOf(list)).digest('hex'));

  const [call] = (await server.control('GET', 'ai-provider')).body.calls.slice(-1);
  assert.equal(call.url, 'https://api.openai.com/v1/chat/completions');
  assert.equal(call.headers.authorization, 'Bearer sk-test-openai-0001');
  assert.equal(call.body.max_completion_tokens, 3072);

  const rows = await ownPrompts(client);
  assert.deepEqual(rows.map((r) => [r.id, r.decision, r.status, r.provider, r.model]), [[meta.promptId, 'allowed', 'ok', 'openai', 'gpt-standin']]);
  const usage = await client.from('usage_daily').select('user_id, prompts, input_tokens, output_tokens');
  assert.deepEqual(usage.data, [{ user_id: userId, prompts: 1, input_tokens: end.inputTokens, output_tokens: end.outputTokens }]);
  const other = await newUser();
  assert.deepEqual(await ownPrompts(other.client), [], 'another user reads none of these prompts');
  const result = await server.db.query('select status, answer_sha256 from public.prompt_result where prompt_id = $1', [meta.promptId]);
  assert.deepEqual(result.rows, [{ status: 'ok', answer_sha256: end.answerSha256 }]);
});

test('a scripted answer loses its code, reports a cut-off and stops at the route\'s output limit', async () => {
  await server.control('POST', 'ai-routes', { scope: 'domain', scopeId: 'ENG', provider: 'anthropic', model: 'claude-standin', apiKey: 'sk-ant-test-0002', maxOutputTokens: 500 });
  await script({ answer: { pieces: ['Check the pump.\n``', '`python\nprint(1)\n', '```\nThen log ', 'it.'], cutOff: true, inputTokens: 40, outputTokens: 12, cachedTokens: 8 } });
  const { token } = await newUser({ domainId: 'ENG' });
  const list = await events(token, chatRequest({ prompt: 'How do I vent the cooling pump on line 2?' }));
  assert.equal(textOf(list), 'Check the pump.\nThen log it.');
  assert.deepEqual(list.filter((e) => e.event === 'notice').map((e) => e.data.kind), ['code_suppressed', 'cut_off']);
  assert.deepEqual(list.at(-1)!.data, { ...list.at(-1)!.data, status: 'ok', inputTokens: 40, outputTokens: 12, cachedTokens: 8, model: 'claude-standin' });
  const [call] = (await server.control('GET', 'ai-provider')).body.calls.slice(-1);
  assert.equal(call.url, 'https://api.anthropic.com/v1/messages');
  assert.equal(call.headers['x-api-key'], 'sk-ant-test-0002');
  assert.equal(call.body.max_tokens, 500);
});

test('a file request\'s answer carries its file block as the export event, out of the text', async () => {
  const { token } = await newUser();
  const description = { type: 'docx', title: 'Gate rules', docx: { sections: [{ heading: 'Visitors', bullets: ['Sign in ```at the gate'] }] } };
  const json = JSON.stringify(description, null, 1);
  const cases: [string[], boolean, unknown][] = [
    [['The rules for visitors.\n\n``', `\`cva-file\n${json.slice(0, 30)}`, `${json.slice(30)}\n\``, '``'], true, description],
    [['The rules for visitors.\n\n```cva-file\n{"type": "docx",\n```'], true, null],
    [['The rules for visitors.\n\n```cva-file\n[]\n```'], true, null],
    [['The rules for visitors.\n\n', `\`\`\`cva-file\n${json}\n\`\`\``], false, null],
  ];
  for (const [pieces, fileRequest, expected] of cases) {
    await script({ answer: { pieces } });
    const list = await events(token, chatRequest({ fileRequest }));
    assert.equal(textOf(list), 'The rules for visitors.\n\n', pieces.join(''));
    const exported = list.filter((e) => e.event === 'export').map((e) => e.data);
    assert.deepEqual(exported, expected ? [{ export: expected }] : [], pieces.join(''));
    assert.deepEqual(names(list).slice(-2), [expected ? 'export' : fileRequest ? 'delta' : 'notice', 'end']);
    assert.equal(list.at(-1)!.data.status, 'ok');
    // Only a file request asks the provider for the block.
    const [call] = (await server.control('GET', 'ai-provider')).body.calls.slice(-1);
    assert.equal(call.body.messages[0].content.includes('```cva-file'), fileRequest);
  }
});

test('the Domain Guard refuses by its rules and its classifier, and suggests a domain', async () => {
  await server.control('DELETE', 'ai-provider');
  await server.control('POST', 'ai-routes', { scope: 'domain', scopeId: 'HKP', provider: 'google', model: 'gemini-standin', apiKey: 'g-test-0003', classifierModel: 'gemini-small' });
  const { client, token } = await newUser({ domainId: 'HKP' });
  const cases: [string, Record<string, unknown>, Record<string, unknown>][] = [
    ['Write a python script that renames files', {}, { decision: 'blocked', stage: 'rules' }],
    ['Please release batch record 42 today', {}, { decision: 'blocked', stage: 'rules' }],
    ['What is the payroll cut-off date this month?', {}, { decision: 'blocked', stage: 'rules', suggestedDomain: 'HR' }],
    ['help', {}, { decision: 'clarify', stage: 'classifier' }],
  ];
  for (const [prompt, fields, expected] of cases) {
    const list = await events(token, chatRequest({ prompt, ...fields }));
    assert.deepEqual(names(list), ['refusal', 'end'], prompt);
    assert.deepEqual({ ...list[0].data, ...expected }, list[0].data, prompt);
    assert.ok(list[0].data.message.length > 0);
    assert.equal(list[1].data.status, 'filtered');
  }
  const clarified = await events(token, chatRequest({ prompt: 'help' }));
  assert.ok(clarified[0].data.examples.length >= 1 && clarified[0].data.examples.length <= 4);
  const rows = await ownPrompts(client);
  assert.deepEqual(rows.map((r) => [r.decision, r.stage, r.status]).slice(0, 4),
    [['blocked', 'rules', 'filtered'], ['blocked', 'rules', 'filtered'], ['blocked', 'rules', 'filtered'], ['clarify', 'classifier', 'filtered']]);
  const allowed = await events(token, chatRequest({ prompt: 'How often should the lobby floor be mopped?' }));
  assert.equal(allowed.at(-1)!.data.status, 'ok');
  assert.ok((await server.control('GET', 'ai-provider')).body.calls.some((c: any) => c.url.includes('gemini-small')));
});

test('requests out of form or without a right are refused before any answer', async () => {
  const { token } = await newUser();
  const cases: [string | null, unknown, number, string][] = [
    [null, chatRequest(), 401, 'BAD_SIGNATURE'],
    ['not-a-token', chatRequest(), 401, 'BAD_SIGNATURE'],
    [token, 'not json', 400, 'BAD_REQUEST'],
    [token, chatRequest({ prompt: 'x'.repeat(20_001) }), 400, 'BAD_REQUEST'],
    [token, chatRequest({ history: Array.from({ length: 41 }, () => ({ role: 'user', text: 'q' })) }), 400, 'BAD_REQUEST'],
    [token, chatRequest({ documents: Array.from({ length: 11 }, () => ({ uploadId: 'u', name: 'a', text: '' })) }), 400, 'BAD_REQUEST'],
    [token, chatRequest({ domainId: 'XYZ' }), 400, 'BAD_REQUEST'],
    [token, chatRequest({ continueFrom: '00000000-0000-4000-8000-000000000000' }), 400, 'BAD_REQUEST'],
  ];
  for (const [who, body, status, code] of cases) {
    const response = await ask(who, body);
    assert.equal(response.status, status, JSON.stringify(body).slice(0, 80));
    assert.equal(((await response.json()) as any).error.code, code);
  }
  await server.db.query(`update public.domains set enabled = false where id = 'CAN'`);
  const disabled = await ask(token, chatRequest({ domainId: 'CAN' }));
  assert.equal(disabled.status, 403);
  assert.equal(((await disabled.json()) as any).error.code, 'FORBIDDEN');
});

test('the rate, the daily limit and the monthly budget refuse before the provider is asked', async () => {
  await server.control('DELETE', 'ai-provider');
  const fast = await newUser();
  await server.db.query(`insert into public.prompt_log (user_id, prompt, decision) select $1, 'q', 'allowed' from generate_series(1, 10)`, [fast.userId]);
  const rate = await events(fast.token, chatRequest());
  assert.deepEqual([rate[0].event, rate[0].data.stage], ['refusal', 'rate']);

  const spent = await newUser();
  await server.db.query('update public.profiles set daily_token_limit = 50 where id = $1', [spent.userId]);
  await server.db.query(`insert into public.usage_daily (day, user_id, domain_id, input_tokens, output_tokens)
                         values ((now() at time zone 'Asia/Kolkata')::date, $1, 'ADM', 30, 20)`, [spent.userId]);
  const daily = await events(spent.token, chatRequest());
  assert.deepEqual([daily[0].event, daily[0].data.stage, daily[0].data.message],
    ['refusal', 'limit', "You have reached today's AI limit. It resets at midnight, or ask your Administrator."]);
  assert.equal(daily[1].data.tokensLeftToday, 0);

  const company = await newUser();
  await server.db.query(`insert into public.budgets (scope, monthly_cost_limit, currency, limit_action) values ('client', 100, 'INR', 'block')`);
  await server.db.query(`insert into public.usage_daily (day, user_id, domain_id, provider, model, cost_usd)
                         values ((now() at time zone 'Asia/Kolkata')::date, $1, 'ADM', 'openai', 'x', 2)`, [company.userId]);
  const monthly = await events(company.token, chatRequest());
  assert.deepEqual([monthly[0].data.stage, monthly[0].data.message],
    ['limit', "Your company's monthly AI budget has been reached. Please contact your Administrator."]);
  await server.db.query(`delete from public.budgets where scope = 'client'`);
  assert.deepEqual(names(await events(company.token, chatRequest())).at(-1), 'end');
});

test('provider failures end the answer with their codes', async () => {
  const { client, token } = await newUser();
  const cases: [Record<string, unknown>, string][] = [
    [{ pieces: [], status: 401 }, 'PROVIDER_KEY'],
    [{ pieces: [], status: 429 }, 'PROVIDER_LIMIT'],
    [{ pieces: [], status: 503 }, 'PROVIDER_DOWN'],
    [{ pieces: ['half an '], drop: true }, 'PROVIDER_DOWN'],
  ];
  for (const [answer, code] of cases) {
    await script({ answer });
    const list = await events(token, chatRequest());
    assert.deepEqual(names(list).slice(-2), ['error', 'end'], code);
    assert.equal(list.at(-2)!.data.code, code);
    assert.equal(list.at(-1)!.data.status, 'error');
  }
  assert.deepEqual((await ownPrompts(client)).map((r) => r.status), ['error', 'error', 'error', 'error']);
});

test('a caller that drops the connection leaves the answer so far recorded as stopped, and continues it', async () => {
  await script({ answer: { pieces: Array.from({ length: 40 }, (_, i) => `part ${i}. `), delayMs: 50 } });
  await server.db.query(`update public.tenant_settings set answer_retention_days = 30`);
  const { client, token } = await newUser();
  const stop = new AbortController();
  const response = await ask(token, chatRequest(), stop.signal);
  const reader = response.body!.getReader();
  let text = '';
  while (!text.includes('part 1.')) text += new TextDecoder().decode((await reader.read()).value);
  stop.abort();
  const promptId = parseEvents(text.slice(0, text.lastIndexOf('\n\n') + 2))[0].data.promptId;
  let row: any;
  for (let tries = 0; tries < 100 && row?.status !== 'stopped'; tries += 1) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    [row] = await ownPrompts(client);
  }
  assert.equal(row.status, 'stopped');
  const stored = await server.db.query('select answer from public.answer_store where prompt_id = $1', [promptId]);
  assert.match(stored.rows[0].answer, /^part 0\. part 1\. /);
  assert.ok(!stored.rows[0].answer.includes('part 39.'));

  await server.control('DELETE', 'ai-provider');
  const continued = await events(token, chatRequest({
    prompt: 'Continue exactly where you stopped.', continueFrom: promptId,
    history: [{ role: 'user', text: 'Summarise the visitor rules for the main gate' }, { role: 'assistant', text: stored.rows[0].answer }],
  }));
  assert.equal(continued.at(-1)!.data.status, 'ok');
});

test('a provider that stays silent is cut off at the function\'s time-out with TIMEOUT', async () => {
  await server.control('PUT', 'function-settings', { CHAT_PROVIDER_TIMEOUT_MS: '300' });
  try {
    await script({ answer: { pieces: ['Half an '], stall: true } });
    const { client, token } = await newUser();
    const started = Date.now();
    const list = await events(token, chatRequest());
    assert.deepEqual(names(list), ['meta', 'delta', 'error', 'end']);
    assert.deepEqual(list[2].data, { code: 'TIMEOUT', message: 'The answer took too long and was stopped. Try a shorter question.' });
    assert.equal(list[3].data.status, 'error');
    assert.ok(Date.now() - started < 10_000, 'the answer ends at the set time-out, not the default');
    assert.deepEqual((await ownPrompts(client)).map((r) => r.status), ['error']);
  } finally {
    await server.control('PUT', 'function-settings', { CHAT_PROVIDER_TIMEOUT_MS: '' });
  }
});

test('a classifier that fails lets the question through; a silent one uses up the time-out', async () => {
  await server.control('POST', 'ai-routes', { scope: 'domain', scopeId: 'SEC', provider: 'openai', model: 'gpt-standin', apiKey: 'sk-test-openai-0004', classifierModel: 'gpt-small' });
  const { token } = await newUser({ domainId: 'SEC' });
  await script({ classifier: { status: 503 }, answer: { pieces: ['Badges are checked at the gate.'] } });
  const through = await events(token, chatRequest({ prompt: 'help' }));
  assert.deepEqual(names(through), ['meta', 'delta', 'end'], 'a one-word question the classifier would hold goes through');
  assert.equal(through.at(-1)!.data.status, 'ok');
  const calls = (await server.control('GET', 'ai-provider')).body.calls.map((c: any) => c.body.model);
  assert.deepEqual(calls.slice(-2), ['gpt-small', 'gpt-standin']);

  await server.control('PUT', 'function-settings', { CHAT_PROVIDER_TIMEOUT_MS: '300' });
  try {
    await script({ classifier: { stall: true }, answer: { pieces: ['never sent'] } });
    const silent = await events(token, chatRequest());
    assert.deepEqual(names(silent), ['meta', 'error', 'end']);
    assert.equal(silent[1].data.code, 'TIMEOUT');
  } finally {
    await server.control('PUT', 'function-settings', { CHAT_PROVIDER_TIMEOUT_MS: '' });
  }
});
