import { AsyncLocalStorage } from 'node:async_hooks';
import { createHash } from 'node:crypto';
import { join } from 'node:path';
import { readVerified, type BundleManifest } from '../bundle/manifest.js';
import { err, ok, type Result } from '../result.js';
import { AiProviderStandIn } from './ai-provider.js';

// Runs the bundle's edge functions as the Supabase edge runtime does: each module calls Deno.serve(handler)
// once when loaded and reads its settings through Deno.env.get while it handles a request. The settings are
// those of the project whose request is running, so several projects can share one process.
type Handler = (request: Request) => Response | Promise<Response>;

const requestEnv = new AsyncLocalStorage<Record<string, string>>();
// The AI providers' stand-in of the project whose function is running, which answers the function's requests
// to a provider's address in place of the provider.
const requestProviders = new AsyncLocalStorage<AiProviderStandIn | null>();
const networkFetch = globalThis.fetch;
globalThis.fetch = (input: string | URL | Request, init?: RequestInit) => {
  const provider = requestProviders.getStore();
  if (provider) {
    const url = new URL(input instanceof Request ? input.url : String(input));
    if (AiProviderStandIn.wireOf(url)) {
      const request = new Request(input, init);
      // As fetch does, a request whose signal has already ended is refused before anything is sent.
      if (request.signal.aborted) return Promise.reject(request.signal.reason);
      return provider.respond(request);
    }
  }
  return networkFetch(input, init);
};
const loadedByDigest = new Map<string, Handler>();
let register: ((handler: Handler) => void) | null = null;
let loading: Promise<unknown> = Promise.resolve();

(globalThis as { Deno?: unknown }).Deno = {
  env: { get: (name: string) => requestEnv.getStore()?.[name] },
  serve: (handler: Handler) => register?.(handler),
};

// Loads the exact bytes that were checked against the manifest; one evaluation per distinct file.
function loadModule(source: Buffer, digest: string): Promise<Handler | null> {
  const cached = loadedByDigest.get(digest);
  if (cached) return Promise.resolve(cached);
  const next = loading.then(async () => {
    let captured: Handler | null = null;
    register = (handler) => { captured = handler; };
    try {
      await import(`data:text/javascript;base64,${source.toString('base64')}`);
    } finally {
      register = null;
    }
    if (captured) loadedByDigest.set(digest, captured);
    return captured;
  });
  loading = next.catch(() => undefined);
  return next;
}

export class FunctionsHost {
  private readonly gates = new Map<string, (request: Request) => Response | null>();
  private aiProvider: AiProviderStandIn | null = null;

  private constructor(private readonly handlers: Map<string, Handler>, private readonly env: Record<string, string>) {}

  static async load(bundleDir: string, manifest: BundleManifest, env: Record<string, string>): Promise<Result<FunctionsHost>> {
    const handlers = new Map<string, Handler>();
    for (const fn of manifest.functions) {
      const source = await readVerified(join(bundleDir, 'functions', fn.path), fn.sha256);
      if (!source.ok) return source;
      const handler = await loadModule(source.value, fn.sha256);
      if (!handler) return err(`function ${fn.name} never called Deno.serve`);
      handlers.set(fn.name, handler);
    }
    return ok(new FunctionsHost(handlers, env));
  }

  // A host whose functions arrive later, one deployment at a time, as on a new cloud project. The settings
  // object is read on every request, so keys made later reach the functions.
  static empty(env: Record<string, string>): FunctionsHost {
    return new FunctionsHost(new Map(), env);
  }

  // Loads (or replaces) one function from its uploaded module source. A gate, when given, sees each request
  // first and may answer it instead of the function (as the platform's JWT check does).
  async deploy(name: string, source: Buffer, gate?: (request: Request) => Response | null): Promise<Result<null>> {
    const digest = createHash('sha256').update(source).digest('hex');
    const handler = await loadModule(source, digest).catch((error: Error) => err(error.message));
    if (handler === null) return err(`function ${name} never called Deno.serve`);
    if ('ok' in handler) return handler;
    this.handlers.set(name, handler);
    if (gate) this.gates.set(name, gate);
    else this.gates.delete(name);
    return ok(null);
  }

  // Sets a function setting the project's own keys and addresses do not come from; an empty value removes it.
  setSetting(name: string, value: string): Result<null> {
    if (!/^[A-Z][A-Z0-9_]{0,63}$/.test(name) || name.startsWith('SUPABASE_')) return err(`${name} is not a setting tests may set`);
    if (value === '') delete this.env[name];
    else this.env[name] = value;
    return ok(null);
  }

  // Where this project's functions reach the AI providers.
  useAiProvider(provider: AiProviderStandIn): void {
    this.aiProvider = provider;
  }

  has(name: string): boolean {
    return this.handlers.has(name);
  }

  async invoke(name: string, request: Request): Promise<Response> {
    const handler = this.handlers.get(name)!;
    const refused = this.gates.get(name)?.(request);
    if (refused) return refused;
    return requestProviders.run(this.aiProvider, () => requestEnv.run(this.env, async () => {
      try {
        return await handler(request);
      } catch (error) {
        console.error(`function ${name} failed:`, error);
        return new Response(JSON.stringify({ code: 'WORKER_ERROR', message: 'Function exited due to an error' }),
          { status: 500, headers: { 'content-type': 'application/json' } });
      }
    }));
  }
}
