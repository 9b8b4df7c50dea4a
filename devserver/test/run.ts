// Runs every suite against one private PostgreSQL cluster and one set of certificates for this run, then stops
// the cluster. Each suite makes its own project database on that cluster.
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeCertificates } from '../src/platform/certificates.js';
import { startCluster } from '../src/platform/cluster.js';
import { prepareCluster } from '../src/project.js';

const testDir = fileURLToPath(new URL('.', import.meta.url));
const runDir = await mkdtemp(join(tmpdir(), 'cva-devserver-test-'));
const certificates = await makeCertificates(runDir);
const cluster = await startCluster();
if (!certificates.ok || !cluster.ok) {
  console.error(!certificates.ok ? certificates.error : !cluster.ok ? cluster.error : '');
  if (cluster.ok) await cluster.value.stop();
  await rm(runDir, { recursive: true, force: true });
  process.exit(1);
}

let code = 1;
let passed = 0;
let failed = 0;
try {
  await prepareCluster(cluster.value.socketDir);
  const files = (await readdir(testDir)).filter((f) => f.endsWith('.test.ts')).sort().map((f) => join(testDir, f));
  const tapFile = join(runDir, 'results.tap');
  const child = spawn(process.execPath, [
    '--import', 'tsx', '--experimental-websocket', '--test',
    '--test-reporter=spec', '--test-reporter-destination=stdout',
    '--test-reporter=tap', `--test-reporter-destination=${tapFile}`,
    ...files,
  ], {
    stdio: 'inherit',
    env: {
      ...process.env,
      // The clients in the suites trust this run's certificate authority, and only through this setting.
      NODE_EXTRA_CA_CERTS: certificates.value.caFile,
      DEVSERVER_PG_SOCKET: cluster.value.socketDir,
      DEVSERVER_TLS_DIR: runDir,
    },
  });
  code = await new Promise<number>((resolve) => child.on('exit', (exitCode) => resolve(exitCode ?? 1)));
  const tap = await readFile(tapFile, 'utf8').catch(() => '');
  passed = Number(/^# pass (\d+)$/m.exec(tap)?.[1] ?? 0);
  failed = Number(/^# fail (\d+)$/m.exec(tap)?.[1] ?? 0);
} finally {
  await cluster.value.stop();
  await rm(runDir, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(code === 0 && failed === 0 && passed > 0 ? 0 : 1);
