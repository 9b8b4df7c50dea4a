import pg from 'pg';
import { randomBytes, createHash } from 'node:crypto';
import { Database, quoteIdentifier, runSqlFile } from './platform/database.js';
import { applyMigrations } from './platform/migrations.js';
import { readManifest } from './bundle/manifest.js';
import { err, ok, type Result } from './result.js';

const ROLES_SQL = new URL('./platform/platform-roles.sql', import.meta.url);
const SCHEMA_SQL = new URL('./platform/platform-schema.sql', import.meta.url);
const STORAGE_SQL = new URL('./platform/storage-schema.sql', import.meta.url);
const REALTIME_SQL = new URL('./platform/realtime-schema.sql', import.meta.url);
const DATABASE_NAME = /^[a-z][a-z0-9_]{0,62}$/;

async function withClusterAdmin<T>(socketDir: string, work: (client: pg.Client) => Promise<T>): Promise<T> {
  const client = new pg.Client({ host: socketDir, user: 'postgres', database: 'postgres' });
  await client.connect();
  try {
    return await work(client);
  } finally {
    await client.end();
  }
}

// Roles belong to the whole cluster: made once, before any project database.
export function prepareCluster(socketDir: string): Promise<void> {
  return withClusterAdmin(socketDir, (client) => runSqlFile(client, ROLES_SQL));
}

// A new project database as Supabase provides it, before anything of the bundle.
export async function createPlatformDatabase(socketDir: string, name: string): Promise<Result<Database>> {
  if (!DATABASE_NAME.test(name)) return err(`invalid database name ${name}`);
  await withClusterAdmin(socketDir, (client) => client.query(`create database ${quoteIdentifier(name)}`));
  const db = Database.connect(socketDir, name);
  for (const file of [SCHEMA_SQL, STORAGE_SQL, REALTIME_SQL]) await runSqlFile(db, file);
  return ok(db);
}

// A new project database: what Supabase provides, then the bundle's migrations as provisioning applies them.
export async function createProjectDatabase(socketDir: string, name: string, bundleDir: string): Promise<Result<Database>> {
  const manifest = await readManifest(bundleDir);
  if (!manifest.ok) return manifest;
  const created = await createPlatformDatabase(socketDir, name);
  if (!created.ok) return created;
  const db = created.value;
  const client = await db.pool.connect();
  const applied = await applyMigrations(client, bundleDir, manifest.value).finally(() => client.release());
  if (!applied.ok) {
    await db.close();
    return applied;
  }
  return ok(db);
}

export interface ServerConfiguration {
  backendUrl: string;
  functionsUrl: string;
  setupSecret: string;
  serverVersion: string;
}

// What provisioning's configure step does, with this server's own addresses.
export async function configureServer(db: Database, config: ServerConfiguration): Promise<void> {
  const digest = createHash('sha256').update(config.setupSecret).digest('hex');
  await db.query('select private.configure_server($1, $2, $3, $4, $5, $6, $7)', [
    config.backendUrl, config.functionsUrl, config.backendUrl, digest,
    randomBytes(32).toString('base64url'), 'devserver', config.serverVersion,
  ]);
}
