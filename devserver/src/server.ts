import { createServer as createHttpServer, type Server } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import type { AddressInfo } from 'node:net';
import { randomBytes } from 'node:crypto';
import { join } from 'node:path';
import { createApp } from './app.js';
import { readManifest } from './bundle/manifest.js';
import type { Database } from './platform/database.js';
import type { Certificates } from './platform/certificates.js';
import { configureServer, createProjectDatabase } from './project.js';
import { err, ok, type Result } from './result.js';
import { makeProjectKeys, type ProjectKeys } from './services/keys.js';
import { BROKER_HOST } from './hosts.js';
import { platformControlRoute } from './routes/platform-control.js';
import { BROKER_REDIRECT_PATH } from './routes/broker.js';
import type { ControlService } from './services/control.js';
import { Faults } from './services/faults.js';
import { PlatformServices } from './services/platform.js';
import { RequestLog } from './services/request-log.js';

export interface ServerOptions {
  socketDir: string;
  database: string;
  bundleDir: string;
  certificates: Certificates;
  port: number;
  control: boolean;
  // The run's folder: each project keeps its stored objects in a folder named after its database there.
  runDir: string;
  // GETs of a new cloud project that still answer "COMING_UP".
  projectReadyAfterPolls?: number;
  // The OAuth application the Management API knows and the broker holds the secret of.
  oauthClientId?: string;
}

export const DEFAULT_OAUTH_CLIENT_ID = '5d0c1e2f-7a3b-4c8d-9e6f-a1b2c3d4e5f6';

export interface RunningServer {
  backendUrl: string;
  keys: ProjectKeys;
  controlService: ControlService;
  db: Database;
  port: number;
  stop(): Promise<void>;
}

const HOST = '127.0.0.1';

function listen(server: Server, port: number): Promise<number> {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, HOST, () => resolve((server.address() as AddressInfo).port));
  });
}

const close = (server: Server) => new Promise<void>((resolve) => {
  server.closeAllConnections();
  server.close(() => resolve());
});

// One company project on this machine: a fresh database with the bundle applied and configured as provisioning
// leaves it, served over HTTPS on 127.0.0.1 with the run's certificate.
export async function startServer(options: ServerOptions): Promise<Result<RunningServer>> {
  const manifest = await readManifest(options.bundleDir);
  if (!manifest.ok) return manifest;
  const db = await createProjectDatabase(options.socketDir, options.database, options.bundleDir);
  if (!db.ok) return db;
  const publicServer = createHttpsServer({ key: options.certificates.key, cert: options.certificates.cert });
  const internalServer = createHttpServer();
  const faults = new Faults();
  const requestLog = new RequestLog();
  const platform = new PlatformServices({
    socketDir: options.socketDir, bundleDir: options.bundleDir, runDir: options.runDir, faults, requestLog,
    projectReadyAfterPolls: options.projectReadyAfterPolls ?? 1,
    oauthClient: {
      clientId: options.oauthClientId ?? DEFAULT_OAUTH_CLIENT_ID, clientSecret: randomBytes(32).toString('base64url'),
      redirectUris: [`https://${BROKER_HOST}${BROKER_REDIRECT_PATH}`],
    },
  });
  let closeApp = async () => {};
  const stop = async () => {
    await closeApp();
    await Promise.all([close(publicServer), close(internalServer)]);
    await platform.stop();
    await db.value.close();
  };
  try {
    const port = await listen(publicServer, options.port);
    const backendUrl = `https://${HOST}:${port}`;
    const internalUrl = `http://${HOST}:${await listen(internalServer, 0)}`;
    const keys = makeProjectKeys();
    // Nobody knows this setup secret: the control API's setup request replaces it when a test needs one.
    await configureServer(db.value, {
      backendUrl, functionsUrl: internalUrl, setupSecret: randomBytes(32).toString('base64url'),
      serverVersion: manifest.value.serverVersion,
    });
    const app = await createApp({
      db: db.value, keys, bundleDir: options.bundleDir, publicUrl: backendUrl, internalUrl, control: options.control,
      faults, requestLog, extraControl: (request) => platformControlRoute(platform, requestLog, request),
      dataDir: join(options.runDir, options.database),
    });
    if (!app.ok) {
      await stop();
      return app;
    }
    closeApp = app.value.close;
    publicServer.on('request', platform.listener(app.value.publicListener));
    publicServer.on('upgrade', platform.upgradeListener(app.value.upgradeListener));
    internalServer.on('request', app.value.internalListener);
    return ok({ backendUrl, keys, controlService: app.value.control, db: db.value, port, stop });
  } catch (error) {
    await stop();
    return err(`the server did not start: ${(error as Error).message}`);
  }
}
