import { createServer as createHttpServer, type Server } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import type { AddressInfo } from 'node:net';
import { randomBytes } from 'node:crypto';
import { createApp } from './app.js';
import { readManifest } from './bundle/manifest.js';
import type { Database } from './platform/database.js';
import type { Certificates } from './platform/certificates.js';
import { configureServer, createProjectDatabase } from './project.js';
import { err, ok, type Result } from './result.js';
import { makeProjectKeys, type ProjectKeys } from './services/keys.js';

export interface ServerOptions {
  socketDir: string;
  database: string;
  bundleDir: string;
  certificates: Certificates;
  port: number;
  control: boolean;
}

export interface RunningServer {
  backendUrl: string;
  keys: ProjectKeys;
  db: Database;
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
  const stop = async () => {
    await Promise.all([close(publicServer), close(internalServer)]);
    await db.value.close();
  };
  try {
    const backendUrl = `https://${HOST}:${await listen(publicServer, options.port)}`;
    const internalUrl = `http://${HOST}:${await listen(internalServer, 0)}`;
    const keys = makeProjectKeys();
    // Nobody knows this setup secret: the control API's setup request replaces it when a test needs one.
    await configureServer(db.value, {
      backendUrl, functionsUrl: internalUrl, setupSecret: randomBytes(32).toString('base64url'),
      serverVersion: manifest.value.serverVersion,
    });
    const app = await createApp({
      db: db.value, keys, bundleDir: options.bundleDir, publicUrl: backendUrl, internalUrl, control: options.control,
    });
    if (!app.ok) {
      await stop();
      return app;
    }
    publicServer.on('request', app.value.publicListener);
    internalServer.on('request', app.value.internalListener);
    return ok({ backendUrl, keys, db: db.value, stop });
  } catch (error) {
    await stop();
    return err(`the server did not start: ${(error as Error).message}`);
  }
}
