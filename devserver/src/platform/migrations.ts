import type pg from 'pg';
import { join } from 'node:path';
import { readVerified, type BundleManifest, type BundleMigration } from '../bundle/manifest.js';
import { err, ok, type Result } from '../result.js';

// The bundle's migrations applied exactly as the host's provisioning applies them: the bookkeeping table first,
// then each migration not yet recorded, in one transaction with its bookkeeping row.
export const BOOTSTRAP = 'create schema if not exists supabase_migrations;\n'
  + 'create table if not exists supabase_migrations.schema_migrations\n'
  + '  (version text not null primary key, statements text[], name text);';

const sqlQuote = (text: string) => `'${text.replace(/'/g, "''")}'`;

export const APPLIED_VERSIONS = 'select version from supabase_migrations.schema_migrations order by version;';

// One migration with its bookkeeping row, as the one SQL text that provisioning sends.
export async function migrationText(bundleDir: string, migration: BundleMigration): Promise<Result<string>> {
  const bytes = await readVerified(join(bundleDir, migration.file), migration.sha256);
  if (!bytes.ok) return bytes;
  const sql = bytes.value.toString('utf8').replace(/^\uFEFF/, '');
  return ok(`begin;\n${sql}\ninsert into supabase_migrations.schema_migrations (version, name, statements)\n`
    + `values (${sqlQuote(migration.version)}, ${sqlQuote(migration.name)}, array[]::text[])\n`
    + 'on conflict (version) do nothing;\ncommit;');
}

export async function applyMigrations(client: pg.ClientBase, bundleDir: string, manifest: BundleManifest): Promise<Result<number>> {
  await client.query(BOOTSTRAP);
  const applied = new Set((await client.query<{ version: string }>(APPLIED_VERSIONS)).rows.map((r) => r.version));
  let count = 0;
  for (const migration of manifest.migrations) {
    if (applied.has(migration.version)) continue;
    const text = await migrationText(bundleDir, migration);
    if (!text.ok) return text;
    try {
      await client.query(text.value);
    } catch (error) {
      await client.query('rollback').catch(() => undefined);
      return err(`migration ${migration.file} failed: ${(error as Error).message}`);
    }
    count += 1;
  }
  return ok(count);
}
