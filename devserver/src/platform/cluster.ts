import { execFile } from 'node:child_process';
import { chown, mkdtemp, appendFile, readdir, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { err, ok, type Result } from '../result.js';

const run = promisify(execFile);

// A private PostgreSQL cluster on a Unix socket in its own folder, with no TCP listener. PostgreSQL refuses to
// run as root, so a root caller starts it as the `postgres` user in a folder that user owns.
export interface Cluster {
  socketDir: string;
  stop(): Promise<void>;
}

async function postgresBinDir(): Promise<Result<string>> {
  try {
    const { stdout } = await run('pg_config', ['--bindir']);
    const dir = stdout.trim();
    if (existsSync(join(dir, 'initdb'))) return ok(dir);
  } catch {
    // pg_config may be missing without the client headers; look where Debian puts the servers.
  }
  const root = '/usr/lib/postgresql';
  const versions = existsSync(root) ? (await readdir(root)).filter((v) => /^\d+$/.test(v)) : [];
  versions.sort((a, b) => Number(b) - Number(a));
  const found = versions.map((v) => join(root, v, 'bin')).find((dir) => existsSync(join(dir, 'initdb')));
  return found ? ok(found) : err('no PostgreSQL server found (install the postgresql package)');
}

async function postgresUserIds(): Promise<Result<{ uid: number; gid: number }>> {
  try {
    const uid = Number((await run('id', ['-u', 'postgres'])).stdout.trim());
    const gid = Number((await run('id', ['-g', 'postgres'])).stdout.trim());
    return ok({ uid, gid });
  } catch {
    return err('running as root needs the postgres user to start PostgreSQL');
  }
}

export async function startCluster(): Promise<Result<Cluster>> {
  const bin = await postgresBinDir();
  if (!bin.ok) return bin;
  const asRoot = process.getuid?.() === 0;
  const dir = await mkdtemp(join(tmpdir(), 'cva-pg-'));
  let command = (tool: string, args: string[]) => run(join(bin.value, tool), args);
  if (asRoot) {
    const ids = await postgresUserIds();
    if (!ids.ok) return ids;
    await chown(dir, ids.value.uid, ids.value.gid);
    command = (tool, args) => run('runuser', ['-u', 'postgres', '--', join(bin.value, tool), ...args]);
  }
  const data = join(dir, 'data');
  try {
    await command('initdb', ['-D', data, '-U', 'postgres', '--auth=trust', '--no-sync', '-E', 'UTF8', '--locale=C']);
    await appendFile(join(data, 'postgresql.conf'), [
      "listen_addresses = ''",
      `unix_socket_directories = '${dir}'`,
      'fsync = off', 'synchronous_commit = off', 'full_page_writes = off',
      'max_connections = 300', "timezone = 'UTC'", '',
    ].join('\n'));
    await command('pg_ctl', ['-D', data, '-l', join(dir, 'server.log'), '-w', '-t', '60', 'start']);
  } catch (error) {
    await rm(dir, { recursive: true, force: true });
    return err(`PostgreSQL did not start: ${(error as Error).message}`);
  }
  return ok({
    socketDir: dir,
    async stop() {
      await command('pg_ctl', ['-D', data, '-m', 'fast', '-w', 'stop']).catch(() => undefined);
      await rm(dir, { recursive: true, force: true });
    },
  });
}
