import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import { adminCalls, errorCode } from './admin-calls.js';
import { PASSWORD, signedInUser, startTestServer, TestDevice } from './support.js';

// The administration of records and appearance against the stand-in: security settings, retention, legal
// holds and deletion, notices and rules, branding reaching other clients, the approved version and the audit.

const server = await startTestServer();
const admin = await signedInUser(server, 'asha', { role: 'admin' });
const plain = await signedInUser(server, 'bala', { domainId: 'QQV' });

const { call, asAdmin, expectOk, refusals } = adminCalls(server, admin.client);

const audit = async (action: string) =>
  (await server.db.query('select reason, detail from public.admin_audit where action = $1 order by id', [action])).rows;

const SECURITY = {
  action: 'setSecurity', lockoutThreshold: 4, idleTimeoutMin: 30, sessionMaxHours: 8, allowCopy: true, uploadMaxMb: 20,
  allowedTypes: ['pdf', 'txt'], adminApprovedPcsOnly: true,
};

test('security settings are saved as sent, checked together, and the administrators\' PCs are switched', async () => {
  await expectOk(asAdmin('admin-settings', { ...SECURITY, reason: 'Tighter rules' }));
  const row = (await server.db.query('select lockout_threshold, idle_timeout_min, session_max_hours, allow_copy, upload_max_mb, allowed_types, admin_approved_pcs_only from public.tenant_settings')).rows[0];
  assert.deepEqual(row, { lockout_threshold: 4, idle_timeout_min: 30, session_max_hours: 8, allow_copy: true, upload_max_mb: 20, allowed_types: ['pdf', 'txt'], admin_approved_pcs_only: true });
  assert.deepEqual((await audit('settings.security')).map((r) => r.reason), ['Tighter rules']);

  const pc = new TestDevice();
  await server.control('POST', 'devices', { publicKey: pc.publicKey });
  await expectOk(asAdmin('admin-settings', { action: 'setAdminPc', deviceId: pc.deviceId, allowed: true }));
  const allowed = await server.db.query('select admin_allowed from public.devices where device_id = $1', [pc.deviceId]);
  assert.equal(allowed.rows[0].admin_allowed, true);

  await refusals('admin-settings', [
    ['an idle time-out past the session maximum', { ...SECURITY, idleTimeoutMin: 481 }, 400, 'BAD_REQUEST'],
    ['a lockout threshold of two', { ...SECURITY, lockoutThreshold: 2 }, 400, 'BAD_REQUEST'],
    ['a type twice', { ...SECURITY, allowedTypes: ['pdf', 'pdf'] }, 400, 'BAD_REQUEST'],
    ['an unknown type', { ...SECURITY, allowedTypes: ['exe'] }, 400, 'BAD_REQUEST'],
    ['no types', { ...SECURITY, allowedTypes: [] }, 400, 'BAD_REQUEST'],
    ['an unknown PC', { action: 'setAdminPc', deviceId: 'f'.repeat(32), allowed: false }, 404, 'NOT_FOUND'],
  ]);
  const plainAnswer = await call(plain.client, 'admin-settings', SECURITY);
  assert.deepEqual([plainAnswer.status, errorCode(plainAnswer)], [403, 'FORBIDDEN']);
  await expectOk(asAdmin('admin-settings', { ...SECURITY, adminApprovedPcsOnly: false }));
});

async function addRecords() {
  const { rows } = await server.db.query(
    `insert into public.login_events (user_id, username, event, created_at) values
       ($1, 'bala', 'login_ok', '2026-01-10T10:00:00Z'), ($1, 'bala', 'logout', '2026-02-10T10:00:00Z'),
       ($2, 'asha', 'login_ok', '2026-01-15T10:00:00Z')
     returning id`, [plain.userId, admin.userId]);
  return rows.map((r) => String(r.id));
}

test('deletion counts first, keeps what a legal hold covers and needs the administrator\'s own password', async () => {
  await addRecords();
  const filter = { before: '2026-03-01T00:00:00+05:30' };
  const hold = await expectOk(asAdmin('admin-settings', {
    action: 'addLegalHold', reason: 'Dispute with a supplier',
    filter: { tables: ['login_events'], userId: plain.userId, after: '2026-01-01T00:00:00Z', before: '2026-01-31T00:00:00Z' },
  }));
  assert.deepEqual((await expectOk(asAdmin('admin-delete', { action: 'preview', table: 'login_events', filter }))).matching >= 3, true);
  const preview = await expectOk(asAdmin('admin-delete', { action: 'preview', table: 'login_events', filter: { ...filter, userId: plain.userId } }));
  assert.deepEqual([preview.matching, preview.held], [2, 1]);

  const wrong = await asAdmin('admin-delete', { action: 'delete', table: 'login_events', filter, reason: 'Old records', password: 'not my password 1' });
  assert.deepEqual([wrong.status, errorCode(wrong)], [401, 'INVALID_CREDENTIALS']);
  const deleted = await expectOk(asAdmin('admin-delete', { action: 'delete', table: 'login_events', filter: { ...filter, userId: plain.userId }, reason: 'Old records', password: PASSWORD }));
  assert.deepEqual([deleted.deleted, deleted.held, deleted.filesRemoved, deleted.filesFailed], [1, 1, 0, 0]);
  const left = await server.db.query(`select event from public.login_events where user_id = $1 and created_at < '2026-03-01'`, [plain.userId]);
  assert.deepEqual(left.rows.map((r) => r.event), ['login_ok']);
  const logged = await server.db.query('select table_name, reason, deleted, held from public.deletion_log');
  assert.deepEqual(logged.rows, [{ table_name: 'login_events', reason: 'Old records', deleted: '1', held: '1' }]);

  // Released, the hold keeps nothing.
  await expectOk(asAdmin('admin-settings', { action: 'releaseLegalHold', holdId: hold.holdId, reason: 'Dispute settled' }));
  const again = await expectOk(asAdmin('admin-delete', { action: 'delete', table: 'login_events', filter: { ...filter, userId: plain.userId }, reason: 'Old records', password: PASSWORD }));
  assert.deepEqual([again.deleted, again.held], [1, 0]);

  await refusals('admin-delete', [
    ['a user filter on notifications', { action: 'preview', table: 'notifications', filter: { userId: plain.userId } }, 400, 'BAD_REQUEST'],
    ['a table that takes no deletion', { action: 'preview', table: 'admin_audit', filter: {} }, 400, 'BAD_REQUEST'],
    ['before not later than after', { action: 'preview', table: 'login_events', filter: { after: '2026-02-01T00:00:00Z', before: '2026-01-01T00:00:00Z' } }, 400, 'BAD_REQUEST'],
    ['a time without an offset', { action: 'preview', table: 'login_events', filter: { before: '2026-02-01T00:00:00' } }, 400, 'BAD_REQUEST'],
    ['no reason', { action: 'delete', table: 'login_events', filter, password: PASSWORD }, 400, 'BAD_REQUEST'],
  ]);
  await refusals('admin-settings', [
    ['a hold on a table it cannot hold', { action: 'addLegalHold', reason: 'Because', filter: { tables: ['profiles'] } }, 400, 'BAD_REQUEST'],
    ['a hold without tables', { action: 'addLegalHold', reason: 'Because', filter: {} }, 400, 'BAD_REQUEST'],
    ['releasing a released hold', { action: 'releaseLegalHold', holdId: hold.holdId, reason: 'Again' }, 404, 'NOT_FOUND'],
    ['retention under 30 days', { action: 'setRetention', logRetentionDays: 29, answerRetentionDays: 0, reason: 'Short' }, 400, 'BAD_REQUEST'],
  ]);
  await expectOk(asAdmin('admin-settings', { action: 'setRetention', logRetentionDays: 400, answerRetentionDays: 7, reason: 'Audit rules' }));
  const retention = await server.db.query('select log_retention_days, answer_retention_days from public.tenant_settings');
  assert.deepEqual(retention.rows[0], { log_retention_days: 400, answer_retention_days: 7 });
});

test('a hold on the prompts\' results keeps the prompts, which would take their results with them', async () => {
  const { rows } = await server.db.query(
    `insert into public.prompt_log (user_id, domain_id, prompt, decision, created_at) values
       ($1, 'QQV', 'held question', 'allowed', '2025-05-01T10:00:00Z'), ($1, 'QQV', 'free question', 'allowed', '2025-07-01T10:00:00Z')
     returning id`, [plain.userId]);
  await server.db.query(`insert into public.prompt_result (prompt_id, user_id, domain_id, status) select id, user_id, domain_id, 'ok' from public.prompt_log where id = any ($1)`, [rows.map((r) => r.id)]);
  await expectOk(asAdmin('admin-settings', { action: 'addLegalHold', reason: 'Quality review', filter: { tables: ['prompt_result'], before: '2025-06-01T00:00:00Z' } }));
  const filter = { before: '2025-12-31T00:00:00Z', userId: plain.userId };
  const deleted = await expectOk(asAdmin('admin-delete', { action: 'delete', table: 'prompt_log', filter, reason: 'Old questions', password: PASSWORD }));
  assert.deepEqual([deleted.deleted, deleted.held, deleted.related], [1, 1, 1]);
  const left = await server.db.query('select p.prompt, r.status from public.prompt_log p join public.prompt_result r on r.prompt_id = p.id where p.user_id = $1', [plain.userId]);
  assert.deepEqual(left.rows, [{ prompt: 'held question', status: 'ok' }]);
});

test('deleting an upload removes its stored file', async () => {
  const path = `${plain.userId}/${crypto.randomUUID()}/notes.txt`;
  // As "register-upload" does, with the secret key.
  const service = createClient(server.backendUrl, server.keys.secretKey, { auth: { persistSession: false, autoRefreshToken: false } });
  const signed = (await service.storage.from('uploads').createSignedUploadUrl(path)).data!;
  assert.equal((await plain.client.storage.from('uploads').uploadToSignedUrl(path, signed.token, Buffer.from('some words'))).error, null);
  const { rows } = await server.db.query(
    `insert into public.upload_log (user_id, file_name, mime_type, size_bytes, sha256, storage_path, status)
     values ($1, 'notes.txt', 'text/plain', 10, $2, $3, 'confirmed') returning id`, [plain.userId, 'a'.repeat(64), path]);
  const deleted = await expectOk(asAdmin('admin-delete', { action: 'delete', table: 'upload_log', filter: { ids: [rows[0].id] }, reason: 'Wrong file', password: PASSWORD }));
  assert.deepEqual([deleted.deleted, deleted.filesRemoved, deleted.filesFailed], [1, 1, 0]);
  assert.ok((await admin.client.storage.from('uploads').download(path)).error, 'the file is still there');
});

test('notices and notification rules are added, ended and switched', async () => {
  await expectOk(asAdmin('admin-settings', { action: 'addNotice', title: 'Closed Friday', body: ' Line one\r\nline two ', domainId: null, expiresAt: null }));
  const notices = await plain.client.from('notices').select('id,title,body');
  assert.deepEqual(notices.data?.map((n) => [n.title, n.body]), [['Closed Friday', 'Line one\nline two']]);
  await expectOk(asAdmin('admin-settings', { action: 'endNotice', noticeId: notices.data![0].id }));
  assert.deepEqual((await plain.client.from('notices').select('id')).data, []);
  await expectOk(asAdmin('admin-settings', { action: 'setNotificationRule', type: 'upload', enabled: false }));
  const rules = await admin.client.from('notification_rules').select('type,enabled').eq('type', 'upload');
  assert.deepEqual(rules.data, [{ type: 'upload', enabled: false }]);
  await refusals('admin-settings', [
    ['a notice that expired', { action: 'addNotice', title: 'Old', body: 'x', domainId: null, expiresAt: '2020-01-01T00:00:00Z' }, 400, 'BAD_REQUEST'],
    ['a notice of blanks', { action: 'addNotice', title: 'Empty', body: '  \n ', domainId: null, expiresAt: null }, 400, 'BAD_REQUEST'],
    ['ending an ended notice', { action: 'endNotice', noticeId: notices.data![0].id }, 404, 'NOT_FOUND'],
    ['a rule type in capitals', { action: 'setNotificationRule', type: 'Upload', enabled: true }, 400, 'BAD_REQUEST'],
  ]);
});

// The smallest PNG header a logo check reads; the server only keeps what was uploaded.
const LOGO = Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), randomBytes(200)]);

test('new branding reaches another signed-in client, shows in the public branding and can be taken back', async () => {
  const other = await signedInUser(server, 'chitra', { domainId: 'HR' });
  const heard: unknown[] = [];
  const channel = other.client.channel('tenant:branding', { config: { private: true } })
    .on('broadcast', { event: 'branding_changed' }, (message) => heard.push(message.event));
  assert.equal(await new Promise((resolve) => channel.subscribe((state) => state !== 'CLOSED' && resolve(state))), 'SUBSCRIBED');

  const refused = await asAdmin('admin-settings', { action: 'revertBranding', reason: 'Nothing yet' });
  assert.deepEqual([refused.status, errorCode(refused)], [404, 'NOT_FOUND']);
  const prepared = await expectOk(asAdmin('admin-settings', { action: 'prepareLogoUpload' }));
  assert.deepEqual([prepared.logoVersion, prepared.path], [1, 'logo-v1.png']);
  assert.match(prepared.signedUploadUrl, /\/storage\/v1\/object\/upload\/sign\/branding\/logo-v1\.png\?token=/);
  // A version without its upload is refused.
  await refusals('admin-settings', [
    ['a logo never uploaded', { action: 'applyBranding', appDisplayName: 'Asha Works', companyName: 'Asha Ltd', logoVersion: 1 }, 400, 'BAD_REQUEST'],
    ['a device name as display name', { action: 'applyBranding', appDisplayName: 'con.x', companyName: 'Asha Ltd', logoVersion: 0 }, 400, 'BAD_REQUEST'],
    ['a display name with outer spaces', { action: 'applyBranding', appDisplayName: ' Asha', companyName: 'Asha Ltd', logoVersion: 0 }, 400, 'BAD_REQUEST'],
  ]);
  const uploaded = await admin.client.storage.from('branding').uploadToSignedUrl(prepared.path, prepared.signedUploadToken, LOGO, { contentType: 'image/png' });
  assert.equal(uploaded.error, null);
  const applied = await expectOk(asAdmin('admin-settings', { action: 'applyBranding', appDisplayName: 'సహాయం AI', companyName: 'Asha Ltd', logoVersion: 1 }));
  assert.deepEqual([applied.logoVersion, applied.appDisplayName], [1, 'సహాయం AI']);
  for (let i = 0; i < 100 && heard.length === 0; i++) await new Promise((resolve) => setTimeout(resolve, 20));
  assert.deepEqual(heard, ['branding_changed']);

  const shown = (await server.fn('get-branding', undefined, { method: 'GET' })).body;
  assert.deepEqual([shown.companyName, shown.appDisplayName, shown.logoVersion], ['Asha Ltd', 'సహాయం AI', 1]);
  assert.deepEqual(Buffer.from(await (await fetch(shown.logoUrl)).arrayBuffer()), LOGO);

  await expectOk(asAdmin('admin-settings', { action: 'revertBranding', reason: 'Back to the old look' }));
  for (let i = 0; i < 100 && heard.length < 2; i++) await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(heard.length, 2);
  const back = (await server.fn('get-branding', undefined, { method: 'GET' })).body;
  assert.deepEqual([back.appDisplayName, back.logoVersion, back.logoUrl], ['Corvane AI', 0, null]);
  // The next logo takes a version never handed out before.
  assert.equal((await expectOk(asAdmin('admin-settings', { action: 'prepareLogoUpload' }))).logoVersion, 2);
  await other.client.removeChannel(channel);
});

test('an approved version is what the public branding names', async () => {
  await expectOk(asAdmin('admin-settings', { action: 'approveVersion', version: '1.1.0' }));
  assert.equal((await server.fn('get-branding', undefined, { method: 'GET' })).body.approvedVersion, '1.1.0');
  await refusals('admin-settings', [['a version of two numbers', { action: 'approveVersion', version: '1.1' }, 400, 'BAD_REQUEST']]);
});

test('an audit export is recorded with its tab, format, filter and digest and read back by administrators', async () => {
  const record = { p_tab: 'logins', p_format: 'csv', p_filter: { search: 'bala' }, p_row_count: 2, p_file_name: 'activity-logins.csv', p_sha256: 'b'.repeat(64) };
  assert.equal((await admin.client.rpc('log_audit_export', record)).error, null);
  assert.ok((await plain.client.rpc('log_audit_export', record)).error);
  assert.ok((await admin.client.rpc('log_audit_export', { ...record, p_format: 'docx' })).error);
  const read = await admin.client.from('admin_audit').select('action,detail').eq('action', 'audit.export');
  assert.deepEqual(read.data, [{ action: 'audit.export', detail: { tab: 'logins', format: 'csv', filter: { search: 'bala' }, rowCount: 2, fileName: 'activity-logins.csv', sha256: 'b'.repeat(64) } }]);
});
