// Starts the local stand-in: a private PostgreSQL cluster, one company project with the bundle applied, served
// over HTTPS on 127.0.0.1 with a certificate made for this run. Prints the connection facts as one JSON line.
//
//   npm start -- [--port 54321] [--control] [--demo] [--bundle ../resources/server] [--project-ready-after 1]
//                [--oauth-client-id <uuid>]
//
// --demo seeds a small company to try the application with and writes how to sign in to the standard error.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { DEFAULT_BUNDLE_DIR } from './bundle/manifest.js';
import { makeCertificates } from './platform/certificates.js';
import { startCluster } from './platform/cluster.js';
import { prepareCluster } from './project.js';
import { DEFAULT_OAUTH_CLIENT_ID, startServer } from './server.js';
import { serviceAddresses } from './hosts.js';
import { demoInstructions, seedDemoCompany, type DemoCompany } from './demo.js';

const { values } = parseArgs({
  options: {
    port: { type: 'string', default: '54321' },
    control: { type: 'boolean', default: false },
    demo: { type: 'boolean', default: false },
    bundle: { type: 'string', default: DEFAULT_BUNDLE_DIR },
    'project-ready-after': { type: 'string', default: '1' },
    'oauth-client-id': { type: 'string', default: DEFAULT_OAUTH_CLIENT_ID },
  },
});

const port = Number(values.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`--port must be a port number, not ${values.port}`);
  process.exit(2);
}

const readyAfter = Number(values['project-ready-after']);
if (!Number.isInteger(readyAfter) || readyAfter < 0) {
  console.error(`--project-ready-after must be a whole number, not ${values['project-ready-after']}`);
  process.exit(2);
}
if (!/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/.test(values['oauth-client-id'])) {
  console.error('--oauth-client-id must be a UUID in lower case');
  process.exit(2);
}

const runDir = await mkdtemp(join(tmpdir(), 'cva-run-'));
const certificates = await makeCertificates(runDir);
const cluster = await startCluster();
if (!certificates.ok || !cluster.ok) {
  console.error(!certificates.ok ? certificates.error : !cluster.ok ? cluster.error : '');
  await rm(runDir, { recursive: true, force: true });
  if (cluster.ok) await cluster.value.stop();
  process.exit(1);
}
await prepareCluster(cluster.value.socketDir);
const server = await startServer({
  socketDir: cluster.value.socketDir, database: 'company', bundleDir: resolve(values.bundle),
  certificates: certificates.value, port, control: values.control, runDir,
  projectReadyAfterPolls: readyAfter, oauthClientId: values['oauth-client-id'],
});
if (!server.ok) {
  console.error(server.error);
  await cluster.value.stop();
  await rm(runDir, { recursive: true, force: true });
  process.exit(1);
}

let demo: DemoCompany | null = null;
if (values.demo) {
  const seeded = await seedDemoCompany(server.value.controlService);
  if (!seeded.ok) {
    console.error(seeded.error);
    await server.value.stop();
    await cluster.value.stop();
    await rm(runDir, { recursive: true, force: true });
    process.exit(1);
  }
  demo = seeded.value;
  process.stderr.write(demoInstructions(demo));
}

console.log(JSON.stringify({
  backendUrl: server.value.backendUrl,
  publishableKey: server.value.keys.publishableKey,
  caFile: certificates.value.caFile,
  // The server's own certificate, for a client that trusts exactly it (the application's --trust-local-server).
  certFile: certificates.value.certFile,
  control: values.control ? `${server.value.backendUrl}/_devserver/` : null,
  // Every service below answers on the same port: map its host there (libcurl: CURLOPT_CONNECT_TO).
  connectTo: `::127.0.0.1:${server.value.port}`,
  services: serviceAddresses(),
  oauthClientId: values['oauth-client-id'],
  demo,
}));

const shutDown = async () => {
  await server.value.stop();
  await cluster.value.stop();
  await rm(runDir, { recursive: true, force: true });
  process.exit(0);
};
process.once('SIGINT', shutDown);
process.once('SIGTERM', shutDown);
