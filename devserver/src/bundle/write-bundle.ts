// Rebuilds resources/server/functions from the sources and rewrites manifest.json with every file's SHA-256.
// The serverVersion stays what manifest.json says; raise it there when the server changes.
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { buildFunctions } from './build.js';
import { computeManifest, DEFAULT_BUNDLE_DIR, manifestText, readManifest } from './manifest.js';

const dir = DEFAULT_BUNDLE_DIR;
const current = await readManifest(dir);
const serverVersion = current.ok ? current.value.serverVersion : '1.0.0';
for (const [name, text] of await buildFunctions(dir)) {
  await mkdir(join(dir, 'functions', name), { recursive: true });
  await writeFile(join(dir, 'functions', name, 'index.js'), text);
}
await writeFile(join(dir, 'manifest.json'), manifestText(await computeManifest(dir, serverVersion)));
console.log(`bundle written to ${dir}`);
