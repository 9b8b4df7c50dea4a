import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { isObject } from '../http/body.js';
import { UPDATES_HOST, UPDATES_PATH } from '../hosts.js';
import { err, ok, type Result } from '../result.js';

const run = promisify(execFile);

// The maker's update feed: the release manifest at "latest.json" and the release archives beside it. Tests
// publish releases through the control API, signed by minisign with a key they made.
const FILE_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$/;
const DEFAULT_PLATFORM = 'linux-x86_64';

export class UpdateFeed {
  private manifest: unknown = null;
  private files = new Map<string, Buffer>();

  latest(): unknown {
    return this.manifest;
  }

  file(name: string): Buffer | null {
    return this.files.get(name) ?? null;
  }

  // Any JSON as the manifest, for tests of manifests the updater must refuse.
  setManifest(manifest: unknown): void {
    this.manifest = manifest;
  }

  clear(): void {
    this.manifest = null;
    this.files.clear();
  }

  // A release: its archive (given, or read from a path), its signature (given, or made with minisign from the
  // given secret key and trusted comment), and the manifest that offers it.
  async publish(fields: unknown): Promise<Result<unknown>> {
    if (!isObject(fields) || typeof fields.version !== 'string' || fields.version === '') return err('version is required');
    const fileName = fields.fileName ?? `corvane-ai-${fields.version}-${DEFAULT_PLATFORM}.tar.gz`;
    if (typeof fileName !== 'string' || !FILE_NAME.test(fileName) || fileName === 'latest.json') return err('fileName must be a plain file name');
    let archive: Buffer;
    if (typeof fields.archiveBase64 === 'string') archive = Buffer.from(fields.archiveBase64, 'base64');
    else if (typeof fields.archivePath === 'string') archive = await readFile(fields.archivePath).catch(() => Buffer.alloc(0));
    else return err('archiveBase64 or archivePath is required');
    if (archive.length === 0) return err('the archive is empty or unreadable');
    let signature: string;
    if (typeof fields.signature === 'string') signature = fields.signature;
    else if (typeof fields.secretKeyFile === 'string') {
      const signed = await minisign(archive, fields.secretKeyFile, typeof fields.trustedComment === 'string' ? fields.trustedComment : null);
      if (!signed.ok) return signed;
      signature = Buffer.from(signed.value).toString('base64');
    } else return err('signature or secretKeyFile is required');
    const platform = typeof fields.platform === 'string' ? fields.platform : DEFAULT_PLATFORM;
    this.files.set(fileName, archive);
    this.manifest = {
      version: fields.version,
      notes: fields.notes ?? '',
      pub_date: typeof fields.pubDate === 'string' ? fields.pubDate : new Date().toISOString().replace(/\.\d{3}Z$/, 'Z'),
      platforms: { [platform]: { signature, url: `https://${UPDATES_HOST}${UPDATES_PATH}${fileName}` } },
      ...(fields.serverVersion !== undefined ? { serverVersion: fields.serverVersion } : {}),
    };
    return ok(this.manifest);
  }
}

// The signature file's text, as "minisign -S" writes it (the key must have been made without a password).
async function minisign(archive: Buffer, secretKeyFile: string, trustedComment: string | null): Promise<Result<string>> {
  const dir = await mkdtemp(join(tmpdir(), 'cva-release-'));
  try {
    const file = join(dir, 'release');
    await writeFile(file, archive);
    const args = ['-S', '-s', secretKeyFile, '-m', file, '-x', `${file}.minisig`];
    if (trustedComment !== null) args.push('-t', trustedComment);
    await run('minisign', args, { timeout: 30_000 });
    return ok(await readFile(`${file}.minisig`, 'utf8'));
  } catch (error) {
    return err(`minisign could not sign the release: ${(error as Error).message}`);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}
