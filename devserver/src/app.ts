import type { IncomingMessage, RequestListener, ServerResponse } from 'node:http';
import { join } from 'node:path';
import { Readable, type Duplex } from 'node:stream';
import type { ReadableStream as WebReadableStream } from 'node:stream/web';
import type { Database } from './platform/database.js';
import { readManifest } from './bundle/manifest.js';
import { readBody } from './http/body.js';
import { corsHeaders, preflightHeaders } from './http/cors.js';
import { json, type HttpAnswer } from './http/errors.js';
import { applyFaultBefore, cutOnceSent, dropsAnswer, requestHost } from './http/fault-injection.js';
import { err, ok, type Result } from './result.js';
import { authRoute } from './routes/auth.js';
import { controlRoute, isLoopback } from './routes/control.js';
import { functionsRoute } from './routes/functions.js';
import { createRealtimeUpgrade } from './routes/realtime.js';
import { BROADCAST_PATH, broadcastRoute } from './routes/realtime-broadcast.js';
import { notFound, restRoute } from './routes/rest.js';
import type { RouteRequest } from './routes/route.js';
import { isStoragePath, storageRoute } from './routes/storage.js';
import { AuthService } from './services/auth.js';
import { ControlService } from './services/control.js';
import { Faults } from './services/faults.js';
import { AiProviderStandIn } from './services/ai-provider.js';
import { FunctionsHost } from './services/functions.js';
import type { ProjectKeys } from './services/keys.js';
import { RealtimeService } from './services/realtime.js';
import type { RequestLog } from './services/request-log.js';
import { createResumableServer } from './services/resumable.js';
import { RestService } from './services/rest.js';
import { StorageService } from './services/storage.js';

export interface AppDeps {
  db: Database;
  keys: ProjectKeys;
  bundleDir: string;
  // The address the page uses, and the plain loopback address the functions use to reach the other services
  // (as functions on a self-hosted stack reach its gateway).
  publicUrl: string;
  internalUrl: string;
  control: boolean;
  // Where this project's stored objects and unfinished uploads live.
  dataDir: string;
  // Shared with the stand-in's other services when they run beside this project.
  faults?: Faults;
  requestLog?: RequestLog;
  // A project whose functions arrive by deployment brings its own host; otherwise the bundle's are loaded.
  functions?: FunctionsHost;
  // The auth service's public settings, when the project's auth configuration can change.
  authSettings?: () => Record<string, unknown>;
  // Control requests of the other services, tried before this project's own.
  extraControl?: (request: RouteRequest) => Promise<HttpAnswer | null>;
}

export interface App {
  // What tests and the demo set up directly, as the control API does.
  control: ControlService;
  publicListener: RequestListener;
  internalListener: RequestListener;
  upgradeListener: UpgradeListener;
  close(): Promise<void>;
}

export type UpgradeListener = (req: IncomingMessage, socket: Duplex, head: Buffer) => void;

type Answer = HttpAnswer | Response;

// The stand-in for one company project: auth, REST, storage, realtime and functions behind one router, and on
// the public address the injected faults and (when enabled) the control API.
export async function createApp(deps: AppDeps): Promise<Result<App>> {
  const manifest = await readManifest(deps.bundleDir);
  if (!manifest.ok) return manifest;
  const functions = deps.functions ? ok(deps.functions) : await FunctionsHost.load(deps.bundleDir, manifest.value, {
    SUPABASE_URL: deps.internalUrl,
    SUPABASE_PUBLISHABLE_KEYS: JSON.stringify({ default: deps.keys.publishableKey }),
    SUPABASE_SECRET_KEYS: JSON.stringify({ default: deps.keys.secretKey }),
    SUPABASE_ANON_KEY: deps.keys.anonKey,
    SUPABASE_SERVICE_ROLE_KEY: deps.keys.serviceRoleKey,
  });
  if (!functions.ok) return err(functions.error);
  const host = functions.value;
  const aiProvider = new AiProviderStandIn();
  host.useAiProvider(aiProvider);
  const auth = new AuthService(deps.db, deps.keys, `${deps.publicUrl}/auth/v1`, deps.authSettings);
  const rest = new RestService(deps.db);
  const faults = deps.faults ?? new Faults();
  const storageDir = join(deps.dataDir, 'storage');
  const storage = new StorageService(deps.db, deps.keys.signer, storageDir);
  await storage.start();
  const resumable = createResumableServer(storage, deps.publicUrl, storageDir);
  const realtime = new RealtimeService(deps.db, deps.keys.signer);
  await realtime.start();
  const sockets = createRealtimeUpgrade(realtime, deps.keys);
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
    if (pathname === BROADCAST_PATH) return broadcastRoute(realtime, deps.keys, request);
    const controlPath = /^\/_devserver\/(.*)$/.exec(pathname)?.[1];
    if (controlPath !== undefined && isPublic && deps.control && isLoopback(request.remoteAddress)) {
      const controlRequest = { ...request, path: controlPath };
      return (await deps.extraControl?.(controlRequest)) ?? controlRoute({ control, faults, realtime, aiProvider, functions: host }, controlRequest);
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
    if (isStoragePath(url.pathname)) return handleStorage(req, res, url, method, isPublic);
    const body = await readBody(req);
    if (!body.ok) {
      send(req, res, json(413, { message: 'the request body is too large' }));
      return;
    }
    const isControl = url.pathname.startsWith('/_devserver/');
    const hostName = requestHost(req);
    if (isPublic && !isControl) deps.requestLog?.record(hostName, method, url, req.headers, body.value);
    const fault = isPublic && !isControl ? faults.take(method, url.pathname, hostName) : null;
    if (await applyFaultBefore(fault, req, res)) return;
    const answer = await route({
      method, path: '', url, headers: req.headers, body: body.value, remoteAddress: req.socket.remoteAddress ?? '',
    }, isPublic);
    if (dropsAnswer(fault, req)) return;
    send(req, res, answer, fault?.cutAfter ?? null);
  }

  // Storage streams request bodies (uploads up to 1 GiB), so its requests are logged and faulted before any of
  // the body is read, and an answering fault lets the unread body drain.
  async function handleStorage(req: IncomingMessage, res: ServerResponse, url: URL, method: string, isPublic: boolean): Promise<void> {
    const hostName = requestHost(req);
    if (isPublic) deps.requestLog?.record(hostName, method, url, req.headers, Buffer.alloc(0));
    const fault = isPublic ? faults.take(method, url.pathname, hostName) : null;
    if (await applyFaultBefore(fault, req, res)) {
      req.resume();
      return;
    }
    const answer = await storageRoute({ storage, resumable, keys: deps.keys }, req, res, url);
    if (dropsAnswer(fault, req)) return;
    if (answer) send(req, res, answer);
  }

  return ok({
    control,
    publicListener: listener(true),
    internalListener: listener(false),
    upgradeListener: sockets.upgrade,
    close: async () => {
      sockets.close();
      await realtime.close();
    },
  });
}

// `cutAfter`: the streamed answer's connection is cut once its body has held this text.
export function send(req: IncomingMessage, res: ServerResponse, answer: Answer, cutAfter: string | null = null): void {
  if (answer instanceof Response) {
    res.writeHead(answer.status, Object.fromEntries(answer.headers));
    if (!answer.body) {
      res.end();
      return;
    }
    // A caller that goes away cancels the answer's stream, as the edge runtime does for a streaming function.
    const body = Readable.fromWeb(answer.body as WebReadableStream);
    res.on('close', () => {
      if (!res.writableFinished) body.destroy();
    });
    if (cutAfter === null) body.pipe(res);
    else cutOnceSent(body, res, cutAfter);
    return;
  }
  const cors = req.method === 'OPTIONS' ? preflightHeaders(req) : corsHeaders;
  res.writeHead(answer.status, { ...cors, ...answer.headers });
  res.end(req.method === 'HEAD' ? undefined : answer.body);
}
