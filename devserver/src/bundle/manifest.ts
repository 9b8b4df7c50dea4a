import { createHash } from 'node:crypto';
import { readFile, readdir } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { err, ok, type Result } from '../result.js';

export const DEFAULT_BUNDLE_DIR = fileURLToPath(new URL('../../../resources/server/', import.meta.url));

export interface BundleMigration { version: string; name: string; file: string; sha256: string }
export interface BundleFunction { name: string; path: string; sha256: string }
export interface BundleManifest {
  format: 'corvaneai-server-bundle';
  v: 2;
  serverVersion: string;
  migrations: BundleMigration[];
  functions: BundleFunction[];
}

const MIGRATION_FILE = /^(\d{14})_([a-z0-9_]{1,100})\.sql$/;
const FUNCTION_NAME = /^[a-z0-9][a-z0-9_-]{0,63}$/;

// The rule private.set_server_version applies on the server: three groups of 1 to 5 digits, optionally followed
// by "-" or "+" and 1 to 40 letters, digits, "." or "-".
export const isValidServerVersion = (version: unknown): version is string =>
  typeof version === 'string' && /^[0-9]{1,5}\.[0-9]{1,5}\.[0-9]{1,5}([-+][A-Za-z0-9.-]{1,40})?$/.test(version);

export const sha256Hex = (bytes: Buffer | string) => createHash('sha256').update(bytes).digest('hex');

// The manifest as the host builds it: every migration below migrations/ in version order and every function
// below functions/<name>/index.js, each with the SHA-256 of its bytes.
export async function computeManifest(dir: string, serverVersion: string): Promise<BundleManifest> {
  const migrations: BundleMigration[] = [];
  for (const file of (await readdir(join(dir, 'migrations'))).sort()) {
    const match = MIGRATION_FILE.exec(file);
    if (!match) continue;
    const path = `migrations/${file}`;
    migrations.push({ version: match[1], name: match[2], file: path, sha256: sha256Hex(await readFile(join(dir, path))) });
  }
  const functions: BundleFunction[] = [];
  for (const name of (await readdir(join(dir, 'functions'))).sort()) {
    const path = `${name}/index.js`;
    if (!FUNCTION_NAME.test(name) || !existsSync(join(dir, 'functions', path))) continue;
    functions.push({ name, path, sha256: sha256Hex(await readFile(join(dir, 'functions', path))) });
  }
  return { format: 'corvaneai-server-bundle', v: 2, serverVersion, migrations, functions };
}

export const manifestText = (manifest: BundleManifest) => `${JSON.stringify(manifest, null, 2)}\n`;

export async function readManifest(dir: string): Promise<Result<BundleManifest>> {
  let manifest: BundleManifest;
  try {
    manifest = JSON.parse(await readFile(join(dir, 'manifest.json'), 'utf8')) as BundleManifest;
  } catch (error) {
    return err(`manifest.json cannot be read: ${(error as Error).message}`);
  }
  if (manifest.format !== 'corvaneai-server-bundle' || manifest.v !== 2) return err('manifest.json is not a v2 bundle manifest');
  if (!isValidServerVersion(manifest.serverVersion)) return err('manifest.json has no valid serverVersion');
  for (const migration of manifest.migrations) {
    if (migration.file !== `migrations/${migration.version}_${migration.name}.sql` || !MIGRATION_FILE.test(migration.file.slice(11))) {
      return err(`migration ${migration.version} names the wrong file`);
    }
  }
  for (const fn of manifest.functions) {
    if (!FUNCTION_NAME.test(fn.name) || fn.path !== `${fn.name}/index.js`) return err(`function ${fn.name} has the wrong path`);
  }
  return ok(manifest);
}

// Reads one bundle file and checks it against the manifest's digest.
export async function readVerified(path: string, digest: string): Promise<Result<Buffer>> {
  let bytes: Buffer;
  try {
    bytes = await readFile(path);
  } catch (error) {
    return err(`${path} cannot be read: ${(error as Error).message}`);
  }
  return sha256Hex(bytes) === digest ? ok(bytes) : err(`${path} does not match its SHA-256 in manifest.json`);
}
