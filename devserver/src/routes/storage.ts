import { createReadStream } from 'node:fs';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { Readable } from 'node:stream';
import type { Server as TusServer } from '@tus/server';
import { isObject, parseJson, readBody } from '../http/body.js';
import { corsHeaders } from '../http/cors.js';
import { apiKeyRefusal, storageError, storageErrorAnswer, type HttpAnswer } from '../http/errors.js';
import { parseRange } from '../http/range.js';
import { resolveCaller, type Caller } from '../services/callers.js';
import type { ProjectKeys } from '../services/keys.js';
import { RESUMABLE_PATH, SIGNED_RESUMABLE_PATH } from '../services/resumable.js';
import { FAILURES, type StorageService, type StoredObject } from '../services/storage.js';

export interface StorageRouteDeps {
  storage: StorageService;
  resumable: TusServer;
  keys: ProjectKeys;
}

// Uploads in one request are read into memory, up to the platform's standard limit; larger files go resumable.
const MAX_STANDARD_UPLOAD_BYTES = 50 * 1024 * 1024;

const header = (req: IncomingMessage, name: string) => {
  const value = req.headers[name];
  return Array.isArray(value) ? value.join(', ') : value ?? '';
};

export const isStoragePath = (pathname: string) => pathname.startsWith('/storage/v1/');

const isResumable = (pathname: string, method: string) =>
  (pathname === RESUMABLE_PATH && method === 'OPTIONS')
  || pathname === SIGNED_RESUMABLE_PATH || pathname.startsWith(`${SIGNED_RESUMABLE_PATH}/`);

// The bucket and object name of ".../<bucket>/<name>", each segment percent-decoded.
function objectPath(rest: string): { bucket: string; name: string } | null {
  try {
    const [bucket, ...name] = rest.split('/').map(decodeURIComponent);
    return bucket && name.length > 0 ? { bucket, name: name.join('/') } : null;
  } catch {
    return null;
  }
}

const encodedPath = (bucket: string, name: string) => [bucket, ...name.split('/')].map(encodeURIComponent).join('/');

// Storage requests; null when the resumable-upload server has answered on the response itself.
export async function storageRoute(deps: StorageRouteDeps, req: IncomingMessage, res: ServerResponse, url: URL): Promise<HttpAnswer | Response | null> {
  const method = req.method ?? 'GET';
  const caller = resolveCaller(deps.keys, req.headers);
  // Public objects are read without a key, as the gateway lets them through.
  const keyless = method === 'OPTIONS' || url.pathname.startsWith('/storage/v1/object/public/');
  if (!keyless && !caller.ok && (caller.error === 'no_api_key' || caller.error === 'invalid_api_key')) {
    return apiKeyRefusal(caller.error === 'no_api_key');
  }
  if (isResumable(url.pathname, method)) {
    await deps.resumable.handle(req, res);
    return null;
  }
  if (method === 'OPTIONS') return { status: 204, headers: {} };
  const path = url.pathname.slice('/storage/v1/'.length);
  const sign = /^object\/upload\/sign\/(.+)$/.exec(path);
  if (sign) {
    const target = objectPath(sign[1]);
    if (!target) return storageErrorAnswer(FAILURES.objectNotFound);
    if (!deps.storage.validName(target.name)) return storageErrorAnswer(FAILURES.invalidKey(target.name));
    if (method === 'POST') {
      if (!caller.ok) return storageErrorAnswer(FAILURES.invalidJwt);
      return createSignedUpload(deps.storage, caller.value, target.bucket, target.name, header(req, 'x-upsert') === 'true');
    }
    if (method === 'PUT') return uploadToSignedUrl(deps.storage, req, url, target.bucket, target.name);
  }
  const removal = /^object\/([^/]+)$/.exec(path);
  if (removal && method === 'DELETE') {
    if (!caller.ok) return storageErrorAnswer(FAILURES.invalidJwt);
    return removeObjects(deps.storage, req, caller.value, decodeURIComponent(removal[1]));
  }
  const read = /^object\/(?:(public|authenticated)\/)?(.+)$/.exec(path);
  if (read && (method === 'GET' || method === 'HEAD')) {
    const target = objectPath(read[2]);
    if (!target) return storageErrorAnswer(FAILURES.objectNotFound);
    if (read[1] === 'public') {
      const bucket = await deps.storage.bucket(target.bucket);
      if (!bucket?.public) return storageErrorAnswer(FAILURES.bucketNotFound);
      return sendObject(req, await deps.storage.find(null, target.bucket, target.name));
    }
    if (!caller.ok) return storageErrorAnswer(FAILURES.invalidJwt);
    return sendObject(req, await deps.storage.find(caller.value, target.bucket, target.name));
  }
  return storageErrorAnswer(storageError(404, 'NoSuchKey', 'not_found', 'The requested storage endpoint does not exist'));
}

// Removes the named objects the caller's row security lets go; the answer lists those removed.
async function removeObjects(storage: StorageService, req: IncomingMessage, caller: Caller, bucket: string): Promise<HttpAnswer> {
  const body = await readBody(req);
  const parsed = body.ok ? parseJson(body.value) : null;
  const prefixes = parsed?.ok && isObject(parsed.value) ? parsed.value.prefixes : null;
  if (!Array.isArray(prefixes) || prefixes.length === 0 || !prefixes.every((p) => typeof p === 'string')) {
    return storageErrorAnswer(storageError(400, 'InvalidRequest', 'Bad Request', 'body/prefixes must NOT have fewer than 1 items'));
  }
  if (!(await storage.bucket(bucket))) return storageErrorAnswer(FAILURES.bucketNotFound);
  const removed = await storage.remove(caller, bucket, prefixes as string[]);
  return { status: 200, headers: { 'content-type': 'application/json; charset=utf-8' }, body: JSON.stringify(removed) };
}

async function createSignedUpload(storage: StorageService, caller: Caller, bucket: string, name: string, upsert: boolean): Promise<HttpAnswer> {
  const token = await storage.signUpload(caller, bucket, name, upsert);
  if (!token.ok) return storageErrorAnswer(token.error);
  return {
    status: 200,
    headers: { 'content-type': 'application/json; charset=utf-8' },
    body: JSON.stringify({ url: `/object/upload/sign/${encodedPath(bucket, name)}?token=${token.value}`, token: token.value }),
  };
}

async function uploadToSignedUrl(storage: StorageService, req: IncomingMessage, url: URL, bucket: string, name: string): Promise<HttpAnswer> {
  const signed = storage.verifyUpload(url.searchParams.get('token') ?? '', bucket, name);
  if (!signed.ok) {
    req.resume();
    return storageErrorAnswer(signed.error);
  }
  const body = await readBody(req, MAX_STANDARD_UPLOAD_BYTES);
  if (!body.ok) return storageErrorAnswer(FAILURES.tooLarge);
  const contentType = header(req, 'content-type');
  let bytes = body.value;
  let mimetype = contentType || 'application/octet-stream';
  let cacheControl = header(req, 'cache-control') || 'no-cache';
  // The client sends a Blob as a form: the file is the form's file part, with the cache setting beside it.
  if (contentType.startsWith('multipart/form-data')) {
    const form = await new Response(body.value, { headers: { 'content-type': contentType } }).formData().catch(() => null);
    const file = form && [...form.values()].find((value) => typeof value !== 'string');
    if (!form || !file || typeof file === 'string') return storageErrorAnswer(storageError(400, 'InvalidRequest', 'InvalidRequest', 'The form holds no file'));
    bytes = Buffer.from(await file.arrayBuffer());
    mimetype = file.type || 'text/plain;charset=UTF-8';
    const formCache = form.get('cacheControl');
    if (typeof formCache === 'string') cacheControl = `max-age=${formCache}`;
  }
  const saved = await storage.saveBytes({ ...signed.value, mimetype, cacheControl }, bytes);
  if (!saved.ok) return storageErrorAnswer(saved.error);
  return {
    status: 200,
    headers: { 'content-type': 'application/json; charset=utf-8' },
    body: JSON.stringify({ Id: saved.value, Key: `${bucket}/${name}` }),
  };
}

// The object's bytes, or the one range asked for (206).
function sendObject(req: IncomingMessage, object: StoredObject | null): HttpAnswer | Response {
  if (!object) return storageErrorAnswer(FAILURES.objectNotFound);
  const range = parseRange(req.headers.range, object.size);
  const headers: Record<string, string> = {
    ...corsHeaders,
    'content-type': object.mimetype,
    'cache-control': object.cacheControl,
    etag: object.eTag,
    'last-modified': object.lastModified,
    'accept-ranges': 'bytes',
  };
  if (range === 'unsatisfiable') {
    return {
      ...storageErrorAnswer(storageError(416, 'InvalidRange', 'InvalidRange', 'The requested range is not satisfiable')),
      headers: { 'content-type': 'application/json; charset=utf-8', 'content-range': `bytes */${object.size}` },
    };
  }
  const { start, end } = range === 'whole' ? { start: 0, end: object.size - 1 } : range;
  const length = Math.max(0, end - start + 1);
  headers['content-length'] = String(length);
  if (range !== 'whole') headers['content-range'] = `bytes ${start}-${end}/${object.size}`;
  const body = req.method === 'HEAD' || length === 0 ? null
    : Readable.toWeb(createReadStream(object.path, { start, end })) as ReadableStream<Uint8Array>;
  return new Response(body, { status: range === 'whole' ? 200 : 206, headers });
}
