import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes, randomUUID } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import { signedInUser, startTestServer } from './support.js';

const server = await startTestServer();
// The functions ask storage for signed upload tokens with the secret key.
const service = createClient(server.backendUrl, server.keys.secretKey, { auth: { persistSession: false, autoRefreshToken: false } });
const owner = await signedInUser(server, 'olga');
const other = await signedInUser(server, 'peter');
const admin = await signedInUser(server, 'ada', { role: 'admin' });
const accessToken = async (client: typeof owner.client) => (await client.auth.getSession()).data.session!.access_token;

async function signedUpload(bucket: string, path: string) {
  const { data, error } = await service.storage.from(bucket).createSignedUploadUrl(path);
  assert.equal(error, null);
  return data!.token;
}

const uploadPath = (name: string) => `${owner.userId}/${randomUUID()}/${name}`;
// Storage answers client errors with HTTP 400 and names the error's own status in `statusCode`.
const failure = (error: unknown) => {
  const { status, statusCode } = (error ?? {}) as { status?: number; statusCode?: string };
  return [status, statusCode];
};

test('a signed upload goes up in one request, never overwrites, and is read by its owner and the administrators only', async () => {
  const path = uploadPath('report.pdf');
  const bytes = randomBytes(200_000);
  const token = await signedUpload('uploads', path);
  const first = await owner.client.storage.from('uploads').uploadToSignedUrl(path, token, bytes, { contentType: 'application/pdf' });
  assert.equal(first.error, null);
  assert.equal(first.data?.fullPath, `uploads/${path}`);

  const again = await owner.client.storage.from('uploads').uploadToSignedUrl(path, token, randomBytes(10));
  assert.deepEqual([...failure(again.error), again.error?.message], [400, '409', 'The resource already exists']);
  const resign = await service.storage.from('uploads').createSignedUploadUrl(path);
  assert.equal(resign.error?.message, 'The resource already exists');

  for (const [who, client, readable] of [['owner', owner.client, true], ['admin', admin.client, true], ['other user', other.client, false]] as const) {
    const { data, error } = await client.storage.from('uploads').download(path);
    if (readable) {
      assert.equal(error, null, who);
      assert.ok(Buffer.from(await data!.arrayBuffer()).equals(bytes), who);
      assert.equal(data!.type, 'application/pdf', who);
    } else {
      assert.deepEqual(failure(error), [400, '404'], who);
    }
  }
});

test('a signed upload token holds for its own object only, and users cannot sign uploads themselves', async () => {
  const path = uploadPath('notes.txt');
  const token = await signedUpload('uploads', path);
  const elsewhere = await owner.client.storage.from('uploads').uploadToSignedUrl(uploadPath('notes.txt'), token, Buffer.from('x'));
  assert.deepEqual(failure(elsewhere.error), [400, '403']);
  const forged = await owner.client.storage.from('uploads').uploadToSignedUrl(path, `${token.slice(0, -4)}AAAA`, Buffer.from('x'));
  assert.deepEqual(failure(forged.error), [400, '403']);
  const byUser = await owner.client.storage.from('uploads').createSignedUploadUrl(uploadPath('mine.txt'));
  assert.deepEqual(failure(byUser.error), [400, '403']);
  const badName = await service.storage.from('uploads').createSignedUploadUrl(`${owner.userId}/Prüfbericht.pdf`);
  assert.deepEqual(failure(badName.error), [400, '400']);

  // A Blob goes up as a form, and keeps its own type.
  const form = await owner.client.storage.from('uploads').uploadToSignedUrl(path, token, new Blob(['plain words'], { type: 'text/plain' }));
  assert.equal(form.error, null);
  const { data } = await owner.client.storage.from('uploads').download(path);
  assert.deepEqual([await data!.text(), data!.type], ['plain words', 'text/plain']);
});

test('ranged reads answer 206 with exactly the bytes asked, 200 for the whole, 416 outside the object', async () => {
  const path = uploadPath('big.bin');
  const bytes = randomBytes(1_000_000);
  assert.equal((await owner.client.storage.from('uploads').uploadToSignedUrl(path, await signedUpload('uploads', path), bytes)).error, null);
  const url = `${server.backendUrl}/storage/v1/object/uploads/${path.split('/').map(encodeURIComponent).join('/')}`;
  const headers = { apikey: server.keys.publishableKey, authorization: `Bearer ${await accessToken(owner.client)}` };
  const cases: [string | null, number, number, number, string | null][] = [
    ['bytes=0-9', 206, 0, 10, 'bytes 0-9/1000000'],
    ['bytes=999990-', 206, 999_990, 10, 'bytes 999990-999999/1000000'],
    ['bytes=-5', 206, 999_995, 5, 'bytes 999995-999999/1000000'],
    ['bytes=400000-2000000', 206, 400_000, 600_000, 'bytes 400000-999999/1000000'],
    [null, 200, 0, 1_000_000, null],
  ];
  for (const [range, status, start, length, contentRange] of cases) {
    const response = await fetch(url, { headers: range ? { ...headers, range } : headers });
    const body = Buffer.from(await response.arrayBuffer());
    assert.deepEqual([response.status, response.headers.get('content-range'), body.length], [status, contentRange, length], String(range));
    assert.ok(body.equals(bytes.subarray(start, start + length)), String(range));
  }
  const outside = await fetch(url, { headers: { ...headers, range: 'bytes=1000000-' } });
  const statusCode = async (response: Response) => ((await response.json()) as { statusCode: string }).statusCode;
  assert.deepEqual([outside.status, outside.headers.get('content-range'), await statusCode(outside)], [400, 'bytes */1000000', '416']);
  const anonymous = await fetch(url, { headers: { apikey: server.keys.publishableKey, range: 'bytes=0-9' } });
  assert.deepEqual([anonymous.status, await statusCode(anonymous)], [400, '404']);
});

test('the branding bucket is read without a session, the uploads bucket never is', async () => {
  const logo = randomBytes(5_000);
  assert.equal((await service.storage.from('branding').uploadToSignedUrl('logo-v1.png', await signedUpload('branding', 'logo-v1.png'), logo,
    { contentType: 'image/png' })).error, null);
  const publicUrl = service.storage.from('branding').getPublicUrl('logo-v1.png').data.publicUrl;
  const response = await fetch(publicUrl);
  assert.deepEqual([response.status, response.headers.get('content-type')], [200, 'image/png']);
  assert.ok(Buffer.from(await response.arrayBuffer()).equals(logo));
  const path = uploadPath('secret.txt');
  await owner.client.storage.from('uploads').uploadToSignedUrl(path, await signedUpload('uploads', path), Buffer.from('secret'));
  const privately = await fetch(service.storage.from('uploads').getPublicUrl(path).data.publicUrl);
  assert.deepEqual([privately.status, ((await privately.json()) as { statusCode: string }).statusCode], [400, '404']);
});

test('objects are removed by name only where row security lets the caller delete them', async () => {
  const kept = uploadPath('kept.txt');
  const gone = uploadPath('gone.txt');
  for (const path of [kept, gone]) {
    assert.equal((await owner.client.storage.from('uploads').uploadToSignedUrl(path, await signedUpload('uploads', path), Buffer.from(path))).error, null);
  }
  // No policy lets a signed-in user delete, not even the owner.
  const refused = await owner.client.storage.from('uploads').remove([kept]);
  assert.deepEqual([refused.error, refused.data], [null, []]);
  const removed = await service.storage.from('uploads').remove([gone, uploadPath('never.txt')]);
  assert.equal(removed.error, null);
  assert.deepEqual(removed.data?.map((o) => o.name), [gone]);
  assert.ok((await owner.client.storage.from('uploads').download(gone)).error);
  assert.equal((await owner.client.storage.from('uploads').download(kept)).error, null);
  assert.deepEqual(failure((await service.storage.from('uploads').remove([])).error), [400, '400']);
});
