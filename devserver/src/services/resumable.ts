import { Server, type ServerOptions, type Upload } from '@tus/server';
import { FileStore } from '@tus/file-store';
import { join } from 'node:path';
import { storageError, storageErrorBody, storageHttpStatus, type StorageError } from '../http/errors.js';
import { FAILURES, type StorageService } from './storage.js';

// The platform's resumable uploads (tus 1.0.0) with a signed upload token in "x-signature": creation names the
// bucket and object in its metadata, and every later request must carry a token for that same object.
export const RESUMABLE_PATH = '/storage/v1/upload/resumable';
export const SIGNED_RESUMABLE_PATH = `${RESUMABLE_PATH}/sign`;
// The largest upload the project takes (the largest upload limit an administrator can set).
export const MAX_RESUMABLE_BYTES = 1024 * 1024 * 1024;

type TusRequest = Parameters<NonNullable<ServerOptions['onUploadCreate']>>[0];

// A refusal as the tus server sends it: storage's status and error body.
const refusal = (error: StorageError) => ({ status_code: storageHttpStatus(error), body: storageErrorBody(error) });

const metadataOf = (upload: Upload) => ({
  bucket: upload.metadata?.bucketName ?? '',
  name: upload.metadata?.objectName ?? '',
  mimetype: upload.metadata?.contentType || 'application/octet-stream',
  cacheControl: upload.metadata?.cacheControl ? `max-age=${upload.metadata.cacheControl}` : 'no-cache',
});

export function createResumableServer(storage: StorageService, publicUrl: string, storageDir: string): Server {
  const datastore = new FileStore({ directory: join(storageDir, 'resumable') });
  // Every upload declares its length when it is made, and unfinished uploads stay until they are deleted.
  datastore.extensions = ['creation', 'creation-with-upload', 'termination'];

  function signedFor(req: TusRequest, upload: Upload) {
    const { bucket, name } = metadataOf(upload);
    const verified = storage.verifyUpload(req.headers.get('x-signature') ?? '', bucket, name);
    if (!verified.ok) throw refusal(verified.error);
    return verified.value;
  }

  return new Server({
    path: SIGNED_RESUMABLE_PATH,
    datastore,
    maxSize: MAX_RESUMABLE_BYTES,
    allowedHeaders: ['apikey', 'authorization', 'x-signature', 'x-upsert', 'x-client-info'],
    generateUrl: (_req, { path, id }) => `${publicUrl}${path}/${id}`,
    onUploadCreate: async (req, upload) => {
      const { bucket: bucketId, name } = metadataOf(upload);
      if (!storage.validName(name)) throw refusal(FAILURES.invalidKey(name));
      const signed = signedFor(req, upload);
      const bucket = await storage.bucket(bucketId);
      if (!bucket) throw refusal(FAILURES.bucketNotFound);
      if (bucket.fileSizeLimit !== null && (upload.size ?? 0) > bucket.fileSizeLimit) throw refusal(FAILURES.tooLarge);
      if (!signed.upsert && (await storage.exists(bucketId, name))) throw refusal(FAILURES.duplicate);
      return {};
    },
    // Creation is checked above; every later request must carry a token for the upload's own object.
    onIncomingRequest: async (req, id) => {
      if (req.method === 'POST') return;
      signedFor(req, await datastore.getUpload(id));
    },
    onUploadFinish: async (req, upload) => {
      const signed = signedFor(req, upload);
      const { mimetype, cacheControl } = metadataOf(upload);
      const path = upload.storage?.path;
      if (!path) throw refusal(storageError(500, 'InternalError', 'internal', 'the upload has no file'));
      const saved = await storage.saveFile({ ...signed, mimetype, cacheControl }, path, upload.size ?? 0);
      if (!saved.ok) throw refusal(saved.error);
      return {};
    },
  });
}
