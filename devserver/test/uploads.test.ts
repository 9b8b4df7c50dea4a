import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import { signedInUser, startTestServer } from './support.js';

const server = await startTestServer();
const service = createClient(server.backendUrl, server.keys.secretKey, { auth: { persistSession: false, autoRefreshToken: false } });
const LEVEL2 = 'second secret 77';
let users = 0;

async function newUser() {
  users += 1;
  const signedIn = await signedInUser(server, `upload.user${users}`, { level2Password: LEVEL2 });
  const token = (await signedIn.client.auth.getSession()).data.session!.access_token;
  const call = (name: string, body: unknown) => server.fn(name, body, { headers: { authorization: `Bearer ${token}` } });
  return { ...signedIn, call };
}

type User = Awaited<ReturnType<typeof newUser>>;

async function grant(user: User): Promise<string> {
  const answer = await user.call('verify-level2', { password: LEVEL2 });
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  return answer.body.uploadToken;
}

const sha256 = (bytes: Buffer) => createHash('sha256').update(bytes).digest('hex');

async function prepared(user: User, uploadToken: string, bytes: Buffer, fileName = 'Prüfbericht 7.pdf') {
  const answer = await user.call('register-upload', {
    action: 'prepare', uploadToken, fileName, mimeType: 'application/pdf', sizeBytes: bytes.length, sha256: sha256(bytes),
  });
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  return answer.body as { uploadId: string; path: string; signedUploadToken: string };
}

test('the Level-2 password opens uploads for ten minutes; five wrong ones in a row lock them', async () => {
  const user = await newUser();
  const opened = await user.call('verify-level2', { password: LEVEL2 });
  assert.equal(opened.status, 200);
  assert.match(opened.body.uploadToken, /^[A-Za-z0-9_-]{43}$/);
  const minutes = (Date.parse(opened.body.expiresAt) - Date.now()) / 60_000;
  assert.ok(minutes > 9.9 && minutes <= 10, `expires in ${minutes} minutes`);

  const misses = [];
  for (let i = 0; i < 5; i++) {
    const answer = await user.call('verify-level2', { password: 'wrong password 1' });
    misses.push([answer.status, answer.body.error.code, answer.body.attemptsLeft]);
  }
  assert.deepEqual(misses, [
    [401, 'LEVEL2_INVALID', 4], [401, 'LEVEL2_INVALID', 3], [401, 'LEVEL2_INVALID', 2], [401, 'LEVEL2_INVALID', 1],
    [423, 'LEVEL2_LOCKED', undefined],
  ]);
  const afterLock = await user.call('verify-level2', { password: LEVEL2 });
  assert.deepEqual([afterLock.status, afterLock.body.error.code], [423, 'LEVEL2_LOCKED']);
  assert.equal((await server.fn('verify-level2', { password: LEVEL2 })).body.error.code, 'BAD_SIGNATURE');
});

test('an upload is prepared, stored with its signed token, checked by the server and confirmed for the administrators', async () => {
  const user = await newUser();
  const uploadToken = await grant(user);
  const bytes = randomBytes(300_000);
  const upload = await prepared(user, uploadToken, bytes);
  assert.match(upload.path, new RegExp(`^${user.userId}/${upload.uploadId}/Pr_fbericht 7\\.pdf$`));
  const stored = await user.client.storage.from('uploads').uploadToSignedUrl(upload.path, upload.signedUploadToken, bytes,
    { contentType: 'application/pdf' });
  assert.equal(stored.error, null);

  const checked = await user.call('register-upload', { action: 'verify', uploadToken, uploadId: upload.uploadId });
  assert.deepEqual(checked.body, { ok: true, checkedBytes: bytes.length, totalBytes: bytes.length, done: true });
  const confirm = { action: 'confirm', uploadToken, uploadId: upload.uploadId, reason: 'Audit evidence', description: 'Line 3' };
  const confirmed = await user.call('register-upload', confirm);
  assert.equal(confirmed.status, 200, JSON.stringify(confirmed.body));
  assert.equal(confirmed.body.upload.status, 'confirmed');
  assert.equal(confirmed.body.upload.sha256, sha256(bytes));
  // A confirmation repeated after a lost answer changes nothing and tells the administrators once.
  assert.equal((await user.call('register-upload', confirm)).body.upload.id, upload.uploadId);
  const { data: notes } = await service.from('notifications').select('type, ref_id, body').eq('ref_id', upload.uploadId);
  assert.equal(notes?.length, 1);
  assert.match(notes![0].body, /uploaded Prüfbericht 7\.pdf \(300000 bytes\)\. Reason: Audit evidence/);
  const { data: own } = await user.client.from('upload_log').select('status, reason, description').eq('id', upload.uploadId).single();
  assert.deepEqual(own, { status: 'confirmed', reason: 'Audit evidence', description: 'Line 3' });
});

test('stored bytes that differ from the registered fingerprint are refused as damaged', async () => {
  const user = await newUser();
  const uploadToken = await grant(user);
  const bytes = randomBytes(50_000);
  const upload = await prepared(user, uploadToken, bytes);
  const changed = Buffer.from(bytes);
  changed[1234] ^= 1;
  await user.client.storage.from('uploads').uploadToSignedUrl(upload.path, upload.signedUploadToken, changed);
  const answers = [];
  for (const action of ['confirm', 'verify', 'confirm']) {
    const answer = await user.call('register-upload', { action, uploadToken, uploadId: upload.uploadId, reason: '', description: '' });
    answers.push([answer.status, answer.body.error?.code]);
  }
  assert.deepEqual(answers, [[409, 'UPLOAD_DAMAGED'], [409, 'UPLOAD_DAMAGED'], [409, 'UPLOAD_DAMAGED']]);
});

test('preparing refuses a type the company does not allow, a mismatched type, an oversized file and a foreign token', async () => {
  const user = await newUser();
  const other = await newUser();
  const uploadToken = await grant(user);
  await server.control('PUT', 'settings', { allowed_types: ['pdf', 'png'], upload_max_mb: 2 });
  try {
    const base = { action: 'prepare', uploadToken, fileName: 'a.pdf', mimeType: 'application/pdf', sizeBytes: 10, sha256: 'a'.repeat(64) };
    const cases: [Record<string, unknown>, number, string][] = [
      [{ fileName: 'notes.txt', mimeType: 'text/plain' }, 415, 'UPLOAD_TYPE'],
      [{ fileName: 'macro.docm', mimeType: 'application/pdf' }, 415, 'UPLOAD_TYPE'],
      [{ fileName: 'photo.png', mimeType: 'application/pdf' }, 415, 'UPLOAD_TYPE'],
      [{ sizeBytes: 2 * 1048576 + 1 }, 400, 'BAD_REQUEST'],
      [{ sha256: 'A'.repeat(64) }, 400, 'BAD_REQUEST'],
      [{ fileName: 'bad\nname.pdf' }, 400, 'BAD_REQUEST'],
    ];
    for (const [fields, status, code] of cases) {
      const answer = await user.call('register-upload', { ...base, ...fields });
      assert.deepEqual([answer.status, answer.body.error?.code], [status, code], JSON.stringify(fields));
    }
    assert.equal((await user.call('register-upload', { ...base, sizeBytes: 2 * 1048576 })).status, 200);
    const foreign = await other.call('register-upload', base);
    assert.deepEqual([foreign.status, foreign.body.error.code], [403, 'FORBIDDEN']);
  } finally {
    await server.control('PUT', 'settings', { allowed_types: ['pdf', 'docx', 'xlsx', 'pptx', 'txt', 'csv', 'png', 'jpg'], upload_max_mb: 50 });
  }
});

test('discarding an upload removes its stored object and its record can no longer be used', async () => {
  const user = await newUser();
  const uploadToken = await grant(user);
  const bytes = randomBytes(1000);
  const upload = await prepared(user, uploadToken, bytes, 'sheet.pdf');
  await user.client.storage.from('uploads').uploadToSignedUrl(upload.path, upload.signedUploadToken, bytes);
  assert.equal((await user.client.storage.from('uploads').download(upload.path)).error, null);
  const discarded = await user.call('register-upload', { action: 'discard', uploadToken, uploadId: upload.uploadId });
  assert.equal(discarded.status, 200);
  assert.notEqual((await service.storage.from('uploads').download(upload.path)).error, null);
  const after = await user.call('register-upload', { action: 'verify', uploadToken, uploadId: upload.uploadId });
  assert.deepEqual([after.status, after.body.error.code], [404, 'NOT_FOUND']);
  const { data: row } = await service.from('upload_log').select('status').eq('id', upload.uploadId).single();
  assert.equal(row?.status, 'discarded');
});

test('objects are removed only as row security lets the caller remove them', async () => {
  const user = await newUser();
  const path = `${user.userId}/kept/notes.txt`;
  const { data } = await service.storage.from('uploads').createSignedUploadUrl(path);
  await user.client.storage.from('uploads').uploadToSignedUrl(path, data!.token, Buffer.from('kept'));
  const byUser = await user.client.storage.from('uploads').remove([path]);
  assert.deepEqual(byUser.data, []);
  const byService = await service.storage.from('uploads').remove([path, `${user.userId}/missing.txt`]);
  assert.deepEqual(byService.data?.map((o) => o.name), [path]);
  assert.notEqual((await service.storage.from('uploads').download(path)).error, null);
});
