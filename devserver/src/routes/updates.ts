import { json, type HttpAnswer } from '../http/errors.js';
import { UPDATES_PATH } from '../hosts.js';
import type { UpdateFeed } from '../services/update-feed.js';
import type { RouteRequest } from './route.js';

// The feed is static files: the manifest (no content while nothing is published, which the updater reads as
// "no update") and the archives.
export function updatesRoute(feed: UpdateFeed, request: RouteRequest): HttpAnswer {
  const path = request.url.pathname;
  if (request.method !== 'GET' && request.method !== 'HEAD') return json(405, { message: 'the feed is read-only' });
  if (!path.startsWith(UPDATES_PATH)) return json(404, { message: 'not found' });
  const name = path.slice(UPDATES_PATH.length);
  if (name === 'latest.json') {
    const manifest = feed.latest();
    return manifest === null ? { status: 204, headers: { 'cache-control': 'no-cache' } } : json(200, manifest, { 'cache-control': 'no-cache' });
  }
  const archive = feed.file(name);
  if (!archive) return json(404, { message: 'not found' });
  return { status: 200, headers: { 'content-type': 'application/octet-stream', 'content-length': String(archive.length) }, body: archive };
}
