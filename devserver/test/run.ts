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
const tsc = fileURLToPath(new URL('../node_modules/typescript/bin/tsc', import.meta.url));

const run = (args: string[], env: NodeJS.ProcessEnv = process.env) => new Promise<number>((resolve) => {
  spawn(process.execPath, args, { stdio: 'inherit', env }).on('exit', (exitCode) => resolve(exitCode ?? 1));
});

// The stand-in, the bundle's function sources and the suites are type-checked while the cluster starts.
const runDir = await mkdtemp(join(tmpdir(), 'cva-devserver-test-'));
const [typecheck, certificates, cluster] = await Promise.all([
  run([tsc, '--noEmit', '-p', fileURLToPath(new URL('../tsconfig.json', import.meta.url))]),
  makeCertificates(runDir),
  startCluster(),
]);
if (typecheck !== 0 || !certificates.ok || !cluster.ok) {
  console.error(typecheck !== 0 ? 'type check failed' : !certificates.ok ? certificates.error : !cluster.ok ? cluster.error : '');
  if (cluster.ok) await cluster.value.stop();
  await rm(runDir, { recursive: true, force: true });
  console.log('0 passed, 1 failed');
  process.exit(1);
}

let code = 1;
let passed = 0;
let failed = 0;
try {
  await prepareCluster(cluster.value.socketDir);
  // `npm test -- chat storage` runs only the suites whose names begin with one of the given words.
  const only = process.argv.slice(2);
  const files = (await readdir(testDir)).filter((f) => f.endsWith('.test.ts'))
    .filter((f) => only.length === 0 || only.some((word) => f.startsWith(word))).sort().map((f) => join(testDir, f));
  const tapFile = join(runDir, 'results.tap');
  code = await run([
    '--import', 'tsx', '--experimental-websocket', '--test',
    '--test-reporter=spec', '--test-reporter-destination=stdout',
    '--test-reporter=tap', `--test-reporter-destination=${tapFile}`,
    ...files,
  ], {
    ...process.env,
    // The clients in the suites trust this run's certificate authority, and only through this setting.
    NODE_EXTRA_CA_CERTS: certificates.value.caFile,
    DEVSERVER_PG_SOCKET: cluster.value.socketDir,
    DEVSERVER_TLS_DIR: runDir,
  });
  const tap = await readFile(tapFile, 'utf8').catch(() => '');
  passed = Number(/^# pass (\d+)$/m.exec(tap)?.[1] ?? 0);
  failed = Number(/^# fail (\d+)$/m.exec(tap)?.[1] ?? 0);
} finally {
  await cluster.value.stop();
  await rm(runDir, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(code === 0 && failed === 0 && passed > 0 ? 0 : 1);
