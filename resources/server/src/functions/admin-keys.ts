import { adminFunction, answerFrom, asCaller, optionalText, text, uuid, type AdminRequest } from '../shared/admin.js';
import { askProvider, ProviderError, type ProviderName } from '../shared/ai-provider.js';
import { failure, serve } from '../shared/http.js';
import { isSuccess, rpc } from '../shared/platform.js';

// The company's AI providers and their keys. A key is written here and never answered again: the page sees the
// provider's row with the key's last four characters only.

const PROVIDERS: readonly string[] = ['anthropic', 'openai', 'google', 'azure_openai'];
const API_KEY = /^[!-~]{8,512}$/;

// The model a key test asks when the price list names none for the provider: each provider's small one.
const TEST_MODELS: Record<ProviderName, string> = {
  anthropic: 'claude-3-5-haiku-latest',
  openai: 'gpt-4o-mini',
  google: 'gemini-1.5-flash',
  azure_openai: 'gpt-4o-mini',
};

const KEY_WORKS = 'Key works.';
const KEY_REJECTED = 'Key rejected by provider.';
const PROVIDER_UNREACHABLE = 'Provider not reachable — check the internet connection and try again.';
const TEST_TIMEOUT_MS = 20_000;

const providerAnswer = (row: unknown) => ({ provider: row });

async function add({ token, body }: AdminRequest): Promise<Response> {
  const provider = text(body.provider);
  const label = text(body.label)?.trim();
  const baseUrl = optionalText(body.baseUrl);
  const valid = provider !== undefined && PROVIDERS.includes(provider) && label !== undefined && label.length >= 1
    && [...label].length <= 80 && typeof body.apiKey === 'string' && API_KEY.test(body.apiKey) && baseUrl !== undefined;
  if (!valid) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_add_provider',
    { p_provider: provider, p_label: label, p_api_key: body.apiKey, p_base_url: baseUrl }, providerAnswer);
}

async function replace({ token, body }: AdminRequest): Promise<Response> {
  const providerId = uuid(body.providerId);
  if (!providerId || typeof body.apiKey !== 'string' || !API_KEY.test(body.apiKey)) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_replace_provider_key', { p_provider_id: providerId, p_api_key: body.apiKey }, providerAnswer);
}

/** Asks the provider for one token of answer: what its refusal or silence says about the key. */
async function tryKey(provider: ProviderName, baseUrl: string | null, apiKey: string, model: string): Promise<{ status: 'active' | 'error'; message: string }> {
  const route = { provider, baseUrl, apiKey, model };
  const ask = { system: 'Answer with one word.', messages: [{ role: 'user' as const, text: 'Ping' }], images: [], maxOutputTokens: 1, temperature: null };
  const signal = AbortSignal.timeout(TEST_TIMEOUT_MS);
  try {
    const answer = askProvider(route, ask, signal);
    while (!(await answer.next()).done) { /* the words do not matter, only that the provider answered */ }
    return { status: 'active', message: KEY_WORKS };
  } catch (error) {
    if (error instanceof ProviderError && error.code === 'PROVIDER_KEY') return { status: 'error', message: KEY_REJECTED };
    // A provider that counts the request against a limit has accepted the key.
    if (error instanceof ProviderError && error.code === 'PROVIDER_LIMIT') return { status: 'active', message: KEY_WORKS };
    return { status: 'error', message: PROVIDER_UNREACHABLE };
  }
}

async function test({ token, body }: AdminRequest): Promise<Response> {
  const providerId = uuid(body.providerId);
  if (!providerId) return failure('BAD_REQUEST');
  const caller = await asCaller(token, 'admin_caller', {});
  if (!caller.ok) return caller.response;
  const found = await rpc('svc_provider_for_test', { p_provider_id: providerId });
  if (!isSuccess(found)) return failure('INTERNAL');
  const key = found.body as { provider: ProviderName; baseUrl: string | null; apiKey: string | null; model: string | null } | null;
  if (!key) return failure('NOT_FOUND');
  const result = key.apiKey === null
    ? { status: 'error' as const, message: KEY_REJECTED }
    : await tryKey(key.provider, key.baseUrl, key.apiKey, key.model ?? TEST_MODELS[key.provider]);
  return answerFrom(token, 'admin_record_key_test', { p_provider_id: providerId, p_status: result.status, p_message: result.message },
    () => result);
}

async function revoke({ token, body }: AdminRequest): Promise<Response> {
  const providerId = uuid(body.providerId);
  if (!providerId || typeof body.reason !== 'string') return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_revoke_provider', { p_provider_id: providerId, p_reason: body.reason });
}

async function tierDefaults({ token, body }: AdminRequest): Promise<Response> {
  const providerId = uuid(body.providerId);
  if (!providerId) return failure('BAD_REQUEST');
  return answerFrom(token, 'admin_apply_tier_defaults', { p_provider_id: providerId }, (answer) => answer as Record<string, unknown>);
}

Deno.serve(serve(adminFunction({ add, test, replace, revoke, applyTierDefaults: tierDefaults })));
