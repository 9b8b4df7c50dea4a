import { signedInCaller } from '../shared/caller.js';
import { sha256Hex } from '../shared/encoding.js';
import { fingerprintCheck, outcomeWithin, type StoredUpload } from '../shared/fingerprint-check.js';
import { failure, jsonObject, serve, success } from '../shared/http.js';
import { isSuccess, rpc, storage } from '../shared/platform.js';
import { objectNameOf, uploadTypeOf } from '../shared/upload-types.js';

// One upload from preparing to confirming or discarding it. Every action carries the upload token that a
// right Level-2 password opened; the stored bytes are confirmed only after the server has hashed them itself.

const MAX_UPLOAD_BYTES = 1_073_741_824;
// How long one request waits for a running fingerprint check before it answers with the progress so far.
const VERIFY_WAIT_MS = 2_000;
const CONFIRM_WAIT_MS = 10_000;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
const SHA256 = /^[0-9a-f]{64}$/;
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;

type Body = Record<string, unknown>;
interface UploadRow extends StoredUpload { status: string }

const textOf = (value: unknown, max: number) => (typeof value === 'string' && value.length <= max ? value : null);

async function prepare(userId: string, body: Body): Promise<Response> {
  const { fileName, mimeType, sizeBytes, sha256 } = body;
  if (typeof fileName !== 'string' || fileName.length < 1 || fileName.length > 255 || CONTROL.test(fileName)) return failure('BAD_REQUEST');
  if (typeof mimeType !== 'string' || typeof sha256 !== 'string' || !SHA256.test(sha256)) return failure('BAD_REQUEST');
  if (typeof sizeBytes !== 'number' || !Number.isSafeInteger(sizeBytes) || sizeBytes < 1 || sizeBytes > MAX_UPLOAD_BYTES) return failure('BAD_REQUEST');
  const type = uploadTypeOf(fileName, mimeType);
  if (!type) return failure('UPLOAD_TYPE');
  const prepared = await rpc('svc_prepare_upload', {
    p_user_id: userId, p_type: type, p_file_name: fileName, p_object_name: objectNameOf(fileName),
    p_mime_type: mimeType, p_size_bytes: sizeBytes, p_sha256: sha256,
  });
  if (!isSuccess(prepared)) return failure('INTERNAL');
  const result = prepared.body as { code?: 'UPLOAD_TYPE' | 'BAD_REQUEST'; uploadId: string; path: string };
  if (result.code) return failure(result.code);
  const signed = await storage('POST', `object/upload/sign/uploads/${result.path.split('/').map(encodeURIComponent).join('/')}`);
  const token = (signed.body as { token?: unknown } | null)?.token;
  if (!isSuccess(signed) || typeof token !== 'string') {
    await rpc('svc_discard_upload', { p_upload_id: result.uploadId });
    return failure('INTERNAL');
  }
  return success({ uploadId: result.uploadId, path: result.path, signedUploadToken: token });
}

async function verify(upload: UploadRow): Promise<Response> {
  const progress = (checkedBytes: number, done: boolean) =>
    success({ checkedBytes, totalBytes: upload.sizeBytes, done });
  if (upload.status === 'uploaded' || upload.status === 'confirmed') return progress(upload.sizeBytes, true);
  if (upload.status === 'damaged') return failure('UPLOAD_DAMAGED');
  const check = fingerprintCheck(upload);
  const outcome = await outcomeWithin(check, VERIFY_WAIT_MS);
  if (outcome === 'matched') return progress(upload.sizeBytes, true);
  if (outcome === 'damaged') return failure('UPLOAD_DAMAGED');
  if (outcome === 'failed') return failure('INTERNAL');
  return progress(check.checkedBytes, false);
}

async function confirm(upload: UploadRow, body: Body): Promise<Response> {
  const reason = textOf(body.reason ?? '', 500);
  const description = textOf(body.description ?? '', 2000);
  if (reason === null || description === null) return failure('BAD_REQUEST');
  if (upload.status === 'damaged') return failure('UPLOAD_DAMAGED');
  if (upload.status === 'prepared') {
    const outcome = await outcomeWithin(fingerprintCheck(upload), CONFIRM_WAIT_MS);
    if (outcome === null) return failure('UPLOAD_CHECKING');
    if (outcome === 'damaged') return failure('UPLOAD_DAMAGED');
    if (outcome === 'failed') return failure('INTERNAL');
  }
  const confirmed = await rpc('svc_confirm_upload', { p_upload_id: upload.uploadId, p_reason: reason, p_description: description });
  if (!isSuccess(confirmed)) return failure('INTERNAL');
  return confirmed.body ? success({ upload: confirmed.body }) : failure('NOT_FOUND');
}

async function discard(upload: UploadRow): Promise<Response> {
  const discarded = await rpc('svc_discard_upload', { p_upload_id: upload.uploadId });
  if (!isSuccess(discarded)) return failure('INTERNAL');
  // The object, when one was stored; a removal that fails leaves an object no record points to as kept.
  if (typeof discarded.body === 'string') await storage('DELETE', 'object/uploads', { prefixes: [discarded.body] });
  return success({});
}

Deno.serve(serve(async (request) => {
  if (request.method !== 'POST') return failure('BAD_REQUEST', 405);
  const caller = await signedInCaller(request);
  if (caller instanceof Response) return caller;
  const body = await jsonObject(request);
  if (!body || typeof body.uploadToken !== 'string' || body.uploadToken.length > 256) return failure('BAD_REQUEST');
  const granted = await rpc('svc_upload_grant', { p_token_sha256: await sha256Hex(body.uploadToken) });
  if (!isSuccess(granted)) return failure('INTERNAL');
  if (granted.body !== caller.userId) return failure('FORBIDDEN');
  if (body.action === 'prepare') return prepare(caller.userId, body);
  if (!['verify', 'confirm', 'discard'].includes(body.action as string)) return failure('BAD_REQUEST');
  if (typeof body.uploadId !== 'string' || !UUID.test(body.uploadId)) return failure('BAD_REQUEST');
  const found = await rpc('svc_upload', { p_user_id: caller.userId, p_upload_id: body.uploadId });
  if (!isSuccess(found)) return failure('INTERNAL');
  const row = found.body as Omit<UploadRow, 'uploadId'> | null;
  if (!row || row.status === 'discarded') return failure('NOT_FOUND');
  const upload: UploadRow = { ...row, uploadId: body.uploadId };
  if (body.action === 'verify') return verify(upload);
  if (body.action === 'confirm') return confirm(upload, body);
  return discard(upload);
}));
