import { createServer, type RequestListener, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { createApp, type UpgradeListener } from '../app.js';
import { readManifest } from '../bundle/manifest.js';
import type { Database } from '../platform/database.js';
import { createPlatformDatabase } from '../project.js';
import { err, ok, type Result } from '../result.js';
import { AuthConfig } from './auth-config.js';
import type { Faults } from './faults.js';
import { FunctionsHost } from './functions.js';
import { makeProjectKeys, type ProjectKeys } from './keys.js';
import type { RequestLog } from './request-log.js';

// One more company project on the run's cluster, made the way the platform makes one: a database holding only
// what Supabase provides, its own keys and auth configuration, and functions that are either deployed later
// (a cloud project) or present from the start (a self-hosted stack, whose functions live beside it).
export interface HostedProjectOptions {
  socketDir: string;
  bundleDir: string;
  // The run's folder, where the project keeps its stored objects.
  runDir: string;
  database: string;
  publicUrl: string;
  functions: 'deployed' | 'bundle' | 'none';
  faults: Faults;
  requestLog: RequestLog;
}

export class HostedProject {
  readonly authConfig = new AuthConfig();

  private constructor(
    readonly db: Database,
    readonly keys: ProjectKeys,
    readonly functions: FunctionsHost,
    private readonly env: Record<string, string>,
    private readonly internal: Server,
    readonly listener: RequestListener,
    readonly upgrade: UpgradeListener,
    private readonly closeApp: () => Promise<void>,
  ) {}

  static async start(options: HostedProjectOptions): Promise<Result<HostedProject>> {
    const manifest = await readManifest(options.bundleDir);
    if (!manifest.ok) return manifest;
    const db = await createPlatformDatabase(options.socketDir, options.database);
    if (!db.ok) return db;
    const keys = makeProjectKeys();
    const internal = createServer();
    const port = await new Promise<number>((resolve) => internal.listen(0, '127.0.0.1', () => resolve((internal.address() as AddressInfo).port)));
    const internalUrl = `http://127.0.0.1:${port}`;
    const env: Record<string, string> = {
      SUPABASE_URL: internalUrl, SUPABASE_ANON_KEY: keys.anonKey, SUPABASE_SERVICE_ROLE_KEY: keys.serviceRoleKey,
    };
    const functions = options.functions === 'bundle'
      ? await FunctionsHost.load(options.bundleDir, manifest.value, env)
      : ok(FunctionsHost.empty(env));
    const fail = async (error: string) => {
      internal.close();
      await db.value.close();
      return err(error);
    };
    if (!functions.ok) return fail(functions.error);
    let project: HostedProject | null = null;
    const app = await createApp({
      db: db.value, keys, bundleDir: options.bundleDir, publicUrl: options.publicUrl, internalUrl, control: false,
      faults: options.faults, requestLog: options.requestLog, functions: functions.value,
      authSettings: () => project!.authConfig.publicSettings(),
      dataDir: join(options.runDir, options.database),
    });
    if (!app.ok) return fail(app.error);
    internal.on('request', app.value.internalListener);
    project = new HostedProject(db.value, keys, functions.value, env, internal, app.value.publicListener,
      app.value.upgradeListener, app.value.close);
    return ok(project);
  }

  // Functions get the legacy keys from the start (all a self-hosted stack gives them); a key of the new kind
  // reaches them once the project has one.
  enableKeys(type: 'publishable' | 'secret'): void {
    if (type === 'publishable') this.env.SUPABASE_PUBLISHABLE_KEYS = JSON.stringify({ default: this.keys.publishableKey });
    else this.env.SUPABASE_SECRET_KEYS = JSON.stringify({ default: this.keys.secretKey });
  }

  async stop(): Promise<void> {
    await this.closeApp();
    this.internal.closeAllConnections();
    await new Promise<void>((resolve) => this.internal.close(() => resolve()));
    await this.db.close();
  }
}
