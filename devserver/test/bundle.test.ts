import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { buildFunctions } from '../src/bundle/build.js';
import { computeManifest, DEFAULT_BUNDLE_DIR, readManifest, sha256Hex } from '../src/bundle/manifest.js';

const dir = DEFAULT_BUNDLE_DIR;

test('the manifest gives the SHA-256 of every migration and function file, and lists them all', async () => {
  const manifest = await readManifest(dir);
  assert.ok(manifest.ok, manifest.ok ? '' : manifest.error);
  for (const migration of manifest.value.migrations) {
    assert.equal(sha256Hex(await readFile(join(dir, migration.file))), migration.sha256, migration.file);
  }
  for (const fn of manifest.value.functions) {
    assert.equal(sha256Hex(await readFile(join(dir, 'functions', fn.path))), fn.sha256, fn.path);
  }
  assert.deepEqual(manifest.value, await computeManifest(dir, manifest.value.serverVersion));
});

test('the function files are the current build of their sources', async () => {
  const built = await buildFunctions(dir);
  const manifest = await readManifest(dir);
  assert.ok(manifest.ok);
  assert.deepEqual([...built.keys()], manifest.value.functions.map((f) => f.name));
  for (const [name, text] of built) {
    assert.equal(await readFile(join(dir, 'functions', name, 'index.js'), 'utf8'), text, `${name}: run npm run bundle`);
  }
});
