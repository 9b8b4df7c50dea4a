import type { IncomingMessage, RequestListener, ServerResponse } from 'node:http';
import { Readable } from 'node:stream';
import type { ReadableStream as WebReadableStream } from 'node:stream/web';
import type { Database } from './platform/database.js';
import { readManifest } from './bundle/manifest.js';
import { readBody } from './http/body.js';
import { corsHeaders, preflightHeaders } from './http/cors.js';
import { json, type HttpAnswer } from './http/errors.js';
import { err, ok, type Result } from './result.js';
import { authRoute } from './routes/auth.js';
import { controlRoute, isLoopback } from './routes/control.js';
import { functionsRoute } from './routes/functions.js';
import { notFound, restRoute } from './routes/rest.js';
import type { RouteRequest } from './routes/route.js';
import { AuthService } from './services/auth.js';
import { ControlService } from './services/control.js';
import { Faults } from './services/faults.js';
import { FunctionsHost } from './services/functions.js';
import type { ProjectKeys } from './services/keys.js';
import { RestService } from './services/rest.js';

export interface AppDeps {
  db: Database;
  keys: ProjectKeys;
  bundleDir: string;
  // The address the page uses, and the plain loopback address the functions use to reach the other services
  // (as functions on a self-hosted stack reach its gateway).
  publicUrl: string;
  internalUrl: string;
  control: boolean;
}

export interface App {
  publicListener: RequestListener;
  internalListener: RequestListener;
}

type Answer = HttpAnswer | Response;

// The stand-in for one company project: auth, REST and functions behind one router, and on the public address
// the injected faults and (when enabled) the control API.
export async function createApp(deps: AppDeps): Promise<Result<App>> {
  const manifest = await readManifest(deps.bundleDir);
  if (!manifest.ok) return manifest;
  const functions = await FunctionsHost.load(deps.bundleDir, manifest.value, {
    SUPABASE_URL: deps.internalUrl,
    SUPABASE_PUBLISHABLE_KEYS: JSON.stringify({ default: deps.keys.publishableKey }),
    SUPABASE_SECRET_KEYS: JSON.stringify({ default: deps.keys.secretKey }),
    SUPABASE_ANON_KEY: deps.keys.anonKey,
    SUPABASE_SERVICE_ROLE_KEY: deps.keys.serviceRoleKey,
  });
  if (!functions.ok) return err(functions.error);
  const host = functions.value;
  const auth = new AuthService(deps.db, deps.keys, `${deps.publicUrl}/auth/v1`);
  const rest = new RestService(deps.db);
  const faults = new Faults();
  const control = new ControlService({
    db: deps.db, auth, keys: deps.keys, backendUrl: deps.publicUrl, internalUrl: deps.internalUrl,
    serverVersion: manifest.value.serverVersion,
  });

  async function route(request: RouteRequest, isPublic: boolean): Promise<Answer> {
    const pathname = request.url.pathname;
    const [, service, path] = /^\/(auth|rest|functions)\/v1\/(.*)$/.exec(pathname) ?? [];
    if (service === 'functions') return functionsRoute(host, deps.publicUrl, { ...request, path });
    if (request.method === 'OPTIONS') return { status: 204, headers: {} };
    if (service === 'auth') return authRoute(auth, deps.keys, { ...request, path });
    if (service === 'rest') return restRoute(rest, deps.keys, { ...request, path });
    const controlPath = /^\/_devserver\/(.*)$/.exec(pathname)?.[1];
    if (controlPath !== undefined && isPublic && deps.control && isLoopback(request.remoteAddress)) {
      return controlRoute(control, faults, { ...request, path: controlPath });
    }
    return notFound();
  }

  function listener(isPublic: boolean): RequestListener {
    return (req, res) => {
      handle(req, res, isPublic).catch((error) => {
        console.error('devserver request failed:', error);
        if (!res.headersSent) send(req, res, json(500, { message: 'the stand-in failed on this request' }));
        else res.destroy();
      });
    };
  }

  async function handle(req: IncomingMessage, res: ServerResponse, isPublic: boolean): Promise<void> {
    const url = new URL(req.url ?? '/', deps.publicUrl);
    const method = req.method ?? 'GET';
    if (isPublic && !url.pathname.startsWith('/_devserver/')) {
      const fault = faults.take(method, url.pathname);
      if (fault) {
        if (fault.delayMs > 0) await new Promise((resolve) => setTimeout(resolve, fault.delayMs));
        if (fault.drop) {
          req.socket.destroy();
          return;
        }
        if (fault.status !== null) {
          req.resume();
          send(req, res, { status: fault.status, headers: { 'content-type': 'application/json' }, body: fault.body });
          return;
        }
      }
    }
    const body = await readBody(req);
    if (!body.ok) {
      send(req, res, json(413, { message: 'the request body is too large' }));
      return;
    }
    const answer = await route({
      method, path: '', url, headers: req.headers, body: body.value, remoteAddress: req.socket.remoteAddress ?? '',
    }, isPublic);
    send(req, res, answer);
  }

  return ok({ publicListener: listener(true), internalListener: listener(false) });
}

function send(req: IncomingMessage, res: ServerResponse, answer: Answer): void {
  if (answer instanceof Response) {
    res.writeHead(answer.status, Object.fromEntries(answer.headers));
    if (answer.body) Readable.fromWeb(answer.body as WebReadableStream).pipe(res);
    else res.end();
    return;
  }
  const cors = req.method === 'OPTIONS' ? preflightHeaders(req) : corsHeaders;
  res.writeHead(answer.status, { ...cors, ...answer.headers });
  res.end(req.method === 'HEAD' ? undefined : answer.body);
}
