import { randomBytes } from 'node:crypto';
import { link, mkdir, rename, rm, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import type pg from 'pg';
import { storageError, type StorageError } from '../http/errors.js';
import type { Database } from '../platform/database.js';
import { err, ok, type Result } from '../result.js';
import type { Caller } from './callers.js';
import type { TokenSigner } from './tokens.js';

// Buckets and objects as the platform's storage keeps them: metadata in storage.objects under row security,
// bytes in files named by object id under the project's storage folder.
export const FAILURES = {
  objectNotFound: storageError(404, 'NoSuchKey', 'not_found', 'Object not found'),
  bucketNotFound: storageError(404, 'NoSuchBucket', 'Bucket not found', 'Bucket not found'),
  duplicate: storageError(409, 'KeyAlreadyExists', 'Duplicate', 'The resource already exists'),
  tooLarge: storageError(413, 'EntityTooLarge', 'Payload too large', 'The object exceeded the maximum allowed size'),
  invalidSignature: storageError(403, 'AccessDenied', 'Unauthorized', 'The signed upload token is not valid for this object'),
  expiredSignature: storageError(400, 'InvalidJWT', 'InvalidJWT', 'The signed upload token has expired'),
  rowSecurity: storageError(403, 'AccessDenied', 'Unauthorized', 'new row violates row-level security policy'),
  invalidJwt: storageError(400, 'InvalidJWT', 'InvalidJWT', 'invalid JWT: unable to parse or verify signature, token is invalid or expired'),
  invalidKey: (name: string) => storageError(400, 'InvalidKey', 'Invalid key', `Invalid key: ${name}`),
};

// How long a signed upload token lasts, as on the platform.
const SIGNED_UPLOAD_SECONDS = 2 * 3600;
// The platform accepts only these characters in object names.
const OBJECT_NAME = /^[\w/!\-.*'() &$@=;:+,?]{1,1024}$/;

export interface Bucket {
  id: string;
  public: boolean;
  fileSizeLimit: number | null;
}

export interface StoredObject {
  id: string;
  path: string;
  size: number;
  mimetype: string;
  cacheControl: string;
  eTag: string;
  lastModified: string;
}

export interface SignedUpload {
  bucket: string;
  name: string;
  owner: string | null;
  upsert: boolean;
}

export interface NewObject {
  bucket: string;
  name: string;
  owner: string | null;
  upsert: boolean;
  mimetype: string;
  cacheControl: string;
}

const callerIdentity = (caller: Caller) => ({ role: caller.role, claims: caller.claims });
const ownerOf = (caller: Caller) => (typeof caller.claims.sub === 'string' ? caller.claims.sub : null);

export class StorageService {
  private readonly objectsDir: string;

  constructor(private readonly db: Database, private readonly signer: TokenSigner, storageDir: string) {
    this.objectsDir = join(storageDir, 'objects');
  }

  async start(): Promise<void> {
    await mkdir(this.objectsDir, { recursive: true });
  }

  validName(name: string): boolean {
    return OBJECT_NAME.test(name) && !name.startsWith('/') && !name.includes('//');
  }

  async bucket(id: string): Promise<Bucket | null> {
    const { rows } = await this.db.query<{ id: string; public: boolean; file_size_limit: string | null }>(
      'select id, public, file_size_limit from storage.buckets where id = $1', [id]);
    if (rows.length === 0) return null;
    return { id: rows[0].id, public: rows[0].public, fileSizeLimit: rows[0].file_size_limit === null ? null : Number(rows[0].file_size_limit) };
  }

  // A signed upload token for one object, if the caller's row security would let them insert it.
  async signUpload(caller: Caller, bucketId: string, name: string, upsert: boolean): Promise<Result<string, StorageError>> {
    if (!(await this.bucket(bucketId))) return err(FAILURES.bucketNotFound);
    const owner = ownerOf(caller);
    // Asks only whether the insert would pass: the work always answers a refusal, so it is rolled back.
    const probe = await this.db.transaction<never, 'allowed' | 'exists' | 'refused'>(async (client) => {
      try {
        await client.query('insert into storage.objects (bucket_id, name, owner, owner_id) values ($1, $2, $3, $4)',
          [bucketId, name, owner, owner]);
        return err('allowed');
      } catch (error) {
        const code = (error as { code?: string }).code;
        if (code === '23505') return err('exists');
        if (code === '42501') return err('refused');
        throw error;
      }
    }, { as: callerIdentity(caller) });
    const outcome = probe.ok ? 'allowed' : probe.error;
    if (outcome === 'refused') return err(FAILURES.rowSecurity);
    if (outcome === 'exists' && !upsert) return err(FAILURES.duplicate);
    const iat = Math.floor(Date.now() / 1000);
    return ok(this.signer.sign({ url: `${bucketId}/${name}`, owner, upsert, iat, exp: iat + SIGNED_UPLOAD_SECONDS }));
  }

  // The object a signed upload token allows, checked against the object the request names.
  verifyUpload(token: string, bucketId: string, name: string): Result<SignedUpload, StorageError> {
    const claims = this.signer.verify(token);
    if (!claims) {
      return err(this.signer.verify(token, 0) ? FAILURES.expiredSignature : FAILURES.invalidSignature);
    }
    if (claims.url !== `${bucketId}/${name}` || 'role' in claims) return err(FAILURES.invalidSignature);
    return ok({
      bucket: bucketId, name, owner: typeof claims.owner === 'string' ? claims.owner : null, upsert: claims.upsert === true,
    });
  }

  // Whether an object exists, seen past row security (for refusing an overwrite early).
  async exists(bucketId: string, name: string): Promise<boolean> {
    const { rowCount } = await this.db.query('select 1 from storage.objects where bucket_id = $1 and name = $2', [bucketId, name]);
    return (rowCount ?? 0) > 0;
  }

  // Stores bytes that arrived in one request.
  async saveBytes(object: NewObject, bytes: Buffer): Promise<Result<string, StorageError>> {
    const incoming = join(this.objectsDir, `.incoming-${randomBytes(8).toString('hex')}`);
    await writeFile(incoming, bytes);
    const saved = await this.commit(object, bytes.length, (target) => rename(incoming, target));
    await rm(incoming, { force: true });
    return saved;
  }

  // Stores a finished resumable upload; the upload's own file stays, so its offset can still be asked.
  saveFile(object: NewObject, path: string, size: number): Promise<Result<string, StorageError>> {
    return this.commit(object, size, async (target) => {
      await rm(target, { force: true });
      await link(path, target);
    });
  }

  // The object as the caller may read it (public buckets need no caller), else null.
  async find(caller: Caller | null, bucketId: string, name: string): Promise<StoredObject | null> {
    const select = 'select id, metadata, updated_at from storage.objects where bucket_id = $1 and name = $2';
    type Row = { id: string; metadata: Record<string, unknown> | null; updated_at: Date };
    const rows = caller === null
      ? (await this.db.query<Row>(select, [bucketId, name])).rows
      : await this.db.transaction(async (client) => ok((await client.query<Row>(select, [bucketId, name])).rows),
        { as: callerIdentity(caller) }).then((r) => (r.ok ? r.value : []));
    if (rows.length === 0) return null;
    const path = join(this.objectsDir, rows[0].id);
    const size = await stat(path).then((s) => s.size, () => null);
    if (size === null) return null;
    const metadata = rows[0].metadata ?? {};
    return {
      id: rows[0].id, path, size,
      mimetype: typeof metadata.mimetype === 'string' ? metadata.mimetype : 'application/octet-stream',
      cacheControl: typeof metadata.cacheControl === 'string' ? metadata.cacheControl : 'no-cache',
      eTag: typeof metadata.eTag === 'string' ? metadata.eTag : `"${rows[0].id}"`,
      lastModified: rows[0].updated_at.toUTCString(),
    };
  }

  // Deletes the rows the caller's row security lets go, then their bytes; answers the removed objects.
  async remove(caller: Caller, bucketId: string, names: string[]): Promise<Record<string, unknown>[]> {
    const removed = await this.db.transaction(async (client) => ok((await client.query<Record<string, unknown>>(
      'delete from storage.objects where bucket_id = $1 and name = any($2) returning *', [bucketId, names])).rows),
    { as: callerIdentity(caller) });
    if (!removed.ok) return [];
    for (const row of removed.value) await rm(join(this.objectsDir, String(row.id)), { force: true });
    return removed.value;
  }

  // Writes the row and puts the bytes in place in one transaction, so a refused overwrite leaves nothing behind.
  private async commit(object: NewObject, size: number, place: (target: string) => Promise<void>): Promise<Result<string, StorageError>> {
    const bucket = await this.bucket(object.bucket);
    if (!bucket) return err(FAILURES.bucketNotFound);
    if (bucket.fileSizeLimit !== null && size > bucket.fileSizeLimit) return err(FAILURES.tooLarge);
    const metadata = {
      size, mimetype: object.mimetype, cacheControl: object.cacheControl, eTag: `"${randomBytes(16).toString('hex')}"`,
      contentLength: size, lastModified: new Date().toISOString(), httpStatusCode: 200,
    };
    return this.db.transaction(async (client: pg.PoolClient) => {
      const conflict = object.upsert
        ? 'on conflict (bucket_id, name) do update set owner = excluded.owner, owner_id = excluded.owner_id, metadata = excluded.metadata, updated_at = now()'
        : 'on conflict (bucket_id, name) do nothing';
      const { rows } = await client.query<{ id: string }>(
        `insert into storage.objects (bucket_id, name, owner, owner_id, metadata) values ($1, $2, $3, $4, $5) ${conflict} returning id`,
        [object.bucket, object.name, object.owner, object.owner, metadata]);
      if (rows.length === 0) return err(FAILURES.duplicate);
      await place(join(this.objectsDir, rows[0].id));
      return ok(rows[0].id);
    });
  }
}
