import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after } from 'node:test';
import { promisify } from 'node:util';
import { caller, FEED, fetchVia } from './platform-support.js';
import { startTestServer } from './support.js';

const run = promisify(execFile);
const server = await startTestServer();
const call = caller(server);
const dir = await mkdtemp(join(tmpdir(), 'cva-feed-test-'));
after(() => rm(dir, { recursive: true, force: true }));
// A signing key made for this run, without a password.
await run('minisign', ['-G', '-W', '-p', join(dir, 'key.pub'), '-s', join(dir, 'key.sec')]);

test('with nothing published the feed answers no content; a published release is offered with its archive', async () => {
  assert.equal((await call('GET', `${FEED}/latest.json`)).status, 204);
  const archive = randomBytes(300_000);
  const published = await server.control('POST', 'updates/releases', {
    version: '1.2.1', notes: 'Fixes', serverVersion: '1.1.0', archiveBase64: archive.toString('base64'),
    secretKeyFile: join(dir, 'key.sec'), trustedComment: 'corvane-ai 1.2.1',
  });
  assert.equal(published.status, 200, JSON.stringify(published.body));
  const manifest = await call('GET', `${FEED}/latest.json`);
  assert.equal(manifest.status, 200);
  assert.deepEqual([manifest.body.version, manifest.body.notes, manifest.body.serverVersion], ['1.2.1', 'Fixes', '1.1.0']);
  assert.match(manifest.body.pub_date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  const entry = manifest.body.platforms['linux-x86_64'];
  const download = await fetchArchive(entry.url);
  assert.deepEqual(download, archive);

  // The signature is the minisign signature file in base64, and minisign accepts it for this archive only.
  const signature = Buffer.from(entry.signature, 'base64').toString('utf8');
  assert.match(signature, /^untrusted comment: .*\n.*\ntrusted comment: corvane-ai 1\.2\.1\n/);
  await writeFile(join(dir, 'release'), download);
  await writeFile(join(dir, 'release.minisig'), signature);
  await run('minisign', ['-V', '-p', join(dir, 'key.pub'), '-m', join(dir, 'release'), '-x', join(dir, 'release.minisig')]);
  await writeFile(join(dir, 'release'), Buffer.concat([download, Buffer.from([0])]));
  await assert.rejects(run('minisign', ['-V', '-p', join(dir, 'key.pub'), '-m', join(dir, 'release'), '-x', join(dir, 'release.minisig')]));
});

test('a manifest can be set as it stands, files that were never published are not found, and the feed is read-only', async () => {
  await server.control('PUT', 'updates/manifest', { manifest: { version: '9.9.9', serverVersion: 240 } });
  assert.deepEqual((await call('GET', `${FEED}/latest.json`)).body, { version: '9.9.9', serverVersion: 240 });
  assert.equal((await call('GET', `${FEED}/nothing.tar.gz`)).status, 404);
  assert.equal((await call('POST', `${FEED}/latest.json`, { body: {} })).status, 405);
  for (const fields of [{ version: '1.0.0' }, { version: '1.0.0', archiveBase64: 'AAAA' }, { version: '1.0.0', archiveBase64: 'AAAA', signature: 's', fileName: '../x' }]) {
    assert.equal((await server.control('POST', 'updates/releases', fields)).status, 400, JSON.stringify(fields));
  }
  await server.control('DELETE', 'updates');
  assert.equal((await call('GET', `${FEED}/latest.json`)).status, 204);
});

async function fetchArchive(url: string): Promise<Buffer> {
  const answer = await fetchVia(server.port)(url, { headers: { accept: 'application/octet-stream' } });
  assert.equal(answer.status, 200);
  assert.equal(answer.headers.get('content-type'), 'application/octet-stream');
  return Buffer.from(await answer.arrayBuffer());
}
