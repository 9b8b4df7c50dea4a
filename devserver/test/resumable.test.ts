import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { setTimeout as sleep } from 'node:timers/promises';
import { createClient } from '@supabase/supabase-js';
import * as tus from 'tus-js-client';
import { signedInUser, startTestServer } from './support.js';

const server = await startTestServer();
const service = createClient(server.backendUrl, server.keys.secretKey, { auth: { persistSession: false, autoRefreshToken: false } });
const owner = await signedInUser(server, 'rosa');
const MiB = 1024 * 1024;
const PIECE = 6 * MiB;
const endpoint = `${server.backendUrl}/storage/v1/upload/resumable/sign`;
const sha256 = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex');
const b64 = (text: string) => Buffer.from(text).toString('base64');

async function signed(path: string, bucket = 'uploads') {
  const { data, error } = await service.storage.from(bucket).createSignedUploadUrl(path);
  assert.equal(error, null);
  return data!.token;
}

async function stored(path: string) {
  const { data, error } = await owner.client.storage.from('uploads').download(path);
  assert.equal(error, null);
  return new Uint8Array(await data!.arrayBuffer());
}

// The requests of a resumable upload as the page sends them.
const headers = (token: string, extra: Record<string, string> = {}) =>
  ({ 'tus-resumable': '1.0.0', 'x-signature': token, apikey: server.keys.publishableKey, ...extra });

const create = (token: string, path: string, size: number, bucket = 'uploads') => fetch(endpoint, {
  method: 'POST',
  headers: headers(token, {
    'upload-length': String(size),
    'upload-metadata': [['bucketName', bucket], ['objectName', path], ['contentType', 'application/pdf'], ['cacheControl', '3600']]
      .map(([key, value]) => `${key} ${b64(value)}`).join(','),
  }),
});

const patch = (location: string, token: string, offset: number, body: Uint8Array | ReadableStream<Uint8Array>, signal?: AbortSignal) => fetch(location, {
  method: 'PATCH', headers: headers(token, { 'upload-offset': String(offset), 'content-type': 'application/offset+octet-stream' }),
  body, signal, duplex: 'half',
} as RequestInit);

const offsetOf = async (location: string, token: string) =>
  Number((await fetch(location, { method: 'HEAD', headers: headers(token) })).headers.get('upload-offset'));

test('a 20 MiB upload through an independent tus client meets two 503 answers and completes with the right bytes', async () => {
  const path = `${owner.userId}/${randomUUID()}/large.pdf`;
  const bytes = randomBytes(20 * MiB);
  // The first piece goes through, the next two requests fail, then the upload goes on.
  await server.control('POST', 'faults', { path: '/storage/v1/upload/resumable/sign/', method: 'PATCH', statuses: [null, 503, 503] });
  const token = await signed(path);
  const retried: number[] = [];
  await new Promise<void>((resolve, reject) => {
    new tus.Upload(bytes, {
      endpoint,
      headers: { 'x-signature': token, apikey: server.keys.publishableKey },
      chunkSize: PIECE,
      retryDelays: [0, 20, 40],
      storeFingerprintForResuming: false,
      metadata: { bucketName: 'uploads', objectName: path, contentType: 'application/pdf', cacheControl: '3600' },
      onShouldRetry: (error) => {
        retried.push(error.originalResponse?.getStatus() ?? 0);
        return true;
      },
      onSuccess: () => resolve(),
      onError: reject,
    }).start();
  }).catch((error) => assert.fail(String(error)));
  assert.deepEqual(retried, [503, 503]);
  assert.equal(sha256(await stored(path)), sha256(bytes));
});

test('after a PATCH cut off midway, HEAD reports the bytes the server holds and the upload resumes from there', async () => {
  const path = `${owner.userId}/${randomUUID()}/cut.pdf`;
  const bytes = randomBytes(PIECE + 2 * MiB);
  const token = await signed(path);
  const options = await fetch(`${server.backendUrl}/storage/v1/upload/resumable`, {
    method: 'OPTIONS', headers: { 'tus-resumable': '1.0.0', apikey: server.keys.publishableKey },
  });
  assert.equal(options.headers.get('tus-max-size'), String(1024 * MiB));
  const created = await create(token, path, bytes.length);
  assert.equal(created.status, 201);
  const location = created.headers.get('location')!;
  assert.match(location, new RegExp(`^${endpoint}/[A-Za-z0-9_-]{1,2048}={0,2}$`));

  // The body stops after 3 MiB of the first piece, and the client gives up on it.
  const abort = new AbortController();
  let sent = 0;
  const body = new ReadableStream<Uint8Array>({
    async pull(controller) {
      if (sent >= 3 * MiB) {
        await sleep(300);
        abort.abort();
        return;
      }
      controller.enqueue(bytes.subarray(sent, sent + MiB));
      sent += MiB;
    },
  });
  await assert.rejects(patch(location, token, 0, body, abort.signal));

  // The server notices the cut a moment later; then its offset stays.
  let offset = -1;
  for (let previous = -2; offset !== previous; await sleep(100)) [previous, offset] = [offset, await offsetOf(location, token)];
  assert.ok(offset > 0 && offset <= 3 * MiB, `offset ${offset}`);

  while (offset < bytes.length) {
    const piece = bytes.subarray(offset, Math.min(offset + PIECE, bytes.length));
    const answer = await patch(location, token, offset, piece);
    assert.equal(answer.status, 204);
    const next = Number(answer.headers.get('upload-offset'));
    assert.equal(next, offset + piece.length);
    offset = next;
  }
  assert.equal(await offsetOf(location, token), bytes.length);
  assert.equal(sha256(await stored(path)), sha256(bytes));
});

test('every resumable request needs the token of its own object, and an upload never replaces an object', async () => {
  const path = `${owner.userId}/${randomUUID()}/a.pdf`;
  const token = await signed(path);
  const otherToken = await signed(`${owner.userId}/${randomUUID()}/b.pdf`);
  const logoToken = await signed('logo-v9.png', 'branding');
  // Storage's own refusals are HTTP 400 naming their status; the protocol's size limit is a plain 413.
  const creations: [string, Promise<Response>, number, string | null][] = [
    ['no token', create('', path, 10), 400, '403'],
    ['another object\'s token', create(otherToken, path, 10), 400, '403'],
    ['over the bucket\'s limit', create(logoToken, 'logo-v9.png', 2 * MiB + 1, 'branding'), 400, '413'],
    ['over the project\'s limit', create(token, path, 1024 * MiB + 1), 413, null],
  ];
  for (const [name, answer, status, statusCode] of creations) {
    const response = await answer;
    const body = await response.text();
    assert.deepEqual([response.status, statusCode === null ? null : JSON.parse(body).statusCode], [status, statusCode], name);
  }

  const created = await create(token, path, 10);
  assert.equal(created.status, 201);
  const location = created.headers.get('location')!;
  assert.equal((await patch(location, otherToken, 0, Buffer.alloc(10))).status, 400);
  assert.equal((await fetch(location, { method: 'HEAD', headers: headers(otherToken) })).status, 400);
  assert.equal((await patch(location, token, 0, Buffer.alloc(10, 7))).status, 204);
  assert.deepEqual([...await stored(path)], Array(10).fill(7));

  const again = await create(token, path, 10);
  assert.deepEqual([again.status, ((await again.json()) as { message: string }).message], [400, 'The resource already exists']);

  // A cancelled upload is gone.
  const cancelledPath = `${owner.userId}/${randomUUID()}/c.pdf`;
  const cancelledToken = await signed(cancelledPath);
  const cancelled = (await create(cancelledToken, cancelledPath, 10)).headers.get('location')!;
  assert.equal((await fetch(cancelled, { method: 'DELETE', headers: headers(cancelledToken) })).status, 204);
  assert.equal((await fetch(cancelled, { method: 'HEAD', headers: headers(cancelledToken) })).status, 404);
});
