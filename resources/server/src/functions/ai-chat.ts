import { askProvider, ProviderError, type ProviderAsk, type ProviderRoute } from '../shared/ai-provider.js';
import { FILE_BLOCK_INFO, FILE_INSTRUCTION, readFileBlock } from '../shared/answer-file.js';
import { signedInCaller } from '../shared/caller.js';
import { isChatRequest, MAX_REQUEST_BYTES, type ChatRequest } from '../shared/chat-request.js';
import { CodeFilter } from '../shared/code-filter.js';
import { applyRules, CLASSIFIER_INSTRUCTIONS, readClassifierAnswer, type GuardVerdict } from '../shared/domain-guard.js';
import { sha256Hex } from '../shared/encoding.js';
import { CORS_HEADERS, failure, jsonObject, serve } from '../shared/http.js';
import { isSuccess, rpc } from '../shared/platform.js';

// A question in a department's domain, answered as a stream of server-sent events: the Domain Guard (rate,
// limits, rules, then the route's classifier) decides first; an allowed question goes to the route's provider
// and its answer streams back piece by piece. Every question is recorded in prompt_log, every answer's tokens
// in usage_daily.

const PROMPTS_PER_MINUTE = 10;
const MAX_OUTPUT_BY_TIER: Record<string, number> = { premium: 4096, standard: 3072, economy: 2048 };
const CLASSIFIER_OUTPUT_TOKENS = 300;
// The page stops waiting at 180 s; the function ends the answer itself before that. A function setting may
// shorten the limit, never lengthen it.
const PROVIDER_TIMEOUT_MS = 170_000;

function providerTimeoutMs(): number {
  const set = Number(Deno.env.get('CHAT_PROVIDER_TIMEOUT_MS'));
  return Number.isSafeInteger(set) && set > 0 && set < PROVIDER_TIMEOUT_MS ? set : PROVIDER_TIMEOUT_MS;
}

const MESSAGES = {
  rate: 'You are sending questions very quickly. Please wait a minute and try again.',
  dailyLimit: "You have reached today's AI limit. It resets at midnight, or ask your Administrator.",
  monthlyBudget: "Your company's monthly AI budget has been reached. Please contact your Administrator.",
  NO_ROUTE: 'AI is not set up for this department yet. Please contact your Administrator.',
  PROVIDER_KEY: 'Key rejected — contact your Administrator.',
  PROVIDER_DOWN: 'AI service not responding — try again.',
  PROVIDER_LIMIT: "The AI provider is busy or your company's provider credit is used up — try again later.",
  TIMEOUT: 'The answer took too long and was stopped. Try a shorter question.',
  INTERNAL: 'Something went wrong. Please try again.',
  codeSuppressed: 'Software code was left out of this answer, as company rules ask.',
  cutOff: 'The answer reached its length limit. Press Continue to read on.',
} as const;

interface ChatContext {
  domain: { id: string; enabled: boolean; tier: string } | null;
  route: (ProviderRoute & { maxOutputTokens: number | null; temperature: number | null; classifier: ProviderRoute | null }) | null;
  promptsLastMinute: number;
  tokensLeft: number;
  monthlyBudgetReached: boolean;
  continueAllowed: boolean;
}

type Stage = 'rate' | 'limit' | 'rules' | 'classifier';

// A rough count for the limit check before the provider tells the real one.
const estimateTokens = (request: ChatRequest) =>
  Math.ceil((request.prompt.length + request.history.reduce((n, t) => n + t.text.length, 0) +
    request.documents.reduce((n, d) => n + d.text.length, 0)) / 4);

function systemPrompt(domainId: string, request: ChatRequest): string {
  const task = request.mode === 'mail' ? 'Draft the e-mail the user asks for.' : 'Answer the question.';
  return `You assist employees of the company's ${domainId} department. ${task} Stay within the department's ` +
    'work; write no software code, scripts or installation steps; approve, sign or release no records.' +
    (request.fileRequest ? ` ${FILE_INSTRUCTION}` : '');
}

function providerAsk(request: ChatRequest, system: string, maxOutputTokens: number, temperature: number | null): ProviderAsk {
  const documents = request.documents.map((d) => `\n\nAttached document "${d.name}":\n${d.text}`).join('');
  return {
    system,
    messages: [...request.history.map((t) => ({ role: t.role, text: t.text })), { role: 'user', text: request.prompt + documents }],
    images: request.images.map((i) => ({ mediaType: i.mediaType, base64: i.base64 })),
    maxOutputTokens,
    temperature,
  };
}

// `signal` ends with the caller or the provider time-out; `stopped` with the caller alone.
async function classify(route: ProviderRoute, request: ChatRequest, domainId: string, signal: AbortSignal, stopped: AbortSignal): Promise<GuardVerdict> {
  let text = '';
  try {
    const ask = providerAsk({ ...request, history: [], documents: [], images: [] }, CLASSIFIER_INSTRUCTIONS(domainId), CLASSIFIER_OUTPUT_TOKENS, 0);
    for await (const piece of askProvider(route, ask, signal)) text += piece;
  } catch (error) {
    if (stopped.aborted) throw error;
    // A classifier that fails or runs out of time leaves the decision to the rules, which let this question
    // through; an expired time-out then ends the answer with TIMEOUT.
    return { decision: 'allowed', message: '' };
  }
  return readClassifierAnswer(text);
}

async function guard(context: ChatContext, request: ChatRequest, domainId: string, signal: AbortSignal, stopped: AbortSignal): Promise<[Stage, GuardVerdict] | null> {
  if (context.promptsLastMinute >= PROMPTS_PER_MINUTE) return ['rate', { decision: 'blocked', message: MESSAGES.rate }];
  if (context.monthlyBudgetReached) return ['limit', { decision: 'blocked', message: MESSAGES.monthlyBudget }];
  if (context.tokensLeft <= 0 || estimateTokens(request) > context.tokensLeft) {
    return ['limit', { decision: 'blocked', message: MESSAGES.dailyLimit }];
  }
  // A continuation goes on with an answer the guard already let through.
  if (request.continueFrom !== undefined) return null;
  const ruled = applyRules(request.prompt, domainId);
  if (ruled.decision !== 'allowed') return ['rules', ruled];
  if (context.route?.classifier) {
    const classified = await classify(context.route.classifier, request, domainId, signal, stopped);
    if (classified.decision !== 'allowed') return ['classifier', classified];
  }
  return null;
}

class EventWriter {
  private readonly encoder = new TextEncoder();
  closed = false;

  constructor(private readonly controller: ReadableStreamDefaultController<Uint8Array>) {}

  send(event: string, data: Record<string, unknown>): void {
    if (this.closed) return;
    try {
      this.controller.enqueue(this.encoder.encode(`event: ${event}\ndata: ${JSON.stringify(data)}\n\n`));
    } catch {
      // The caller went away; what follows is only recorded.
      this.closed = true;
    }
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.controller.close();
  }
}

async function answer(out: EventWriter, request: ChatRequest, userId: string, domainId: string, context: ChatContext, signal: AbortSignal) {
  const record = (decision: string, stage: Stage | null, route: ProviderRoute | null) => rpc('svc_chat_record', {
    p_user_id: userId, p_domain_id: domainId, p_conversation_id: request.conversationId, p_session_id: request.sessionId,
    p_prompt: request.prompt, p_decision: decision, p_stage: stage, p_provider: route?.provider ?? null, p_model: route?.model ?? null,
  });
  const end = async (promptId: string, status: string, text: string, usage = { inputTokens: 0, outputTokens: 0, cachedTokens: 0 }, model = '') => {
    const answerSha256 = await sha256Hex(text);
    let tokensLeftToday = context.tokensLeft;
    if (status !== 'filtered') {
      const finished = await rpc('svc_chat_finish', {
        p_prompt_id: promptId, p_status: status, p_input_tokens: usage.inputTokens, p_output_tokens: usage.outputTokens,
        p_cached_tokens: usage.cachedTokens, p_answer: text, p_answer_sha256: answerSha256,
      });
      if (isSuccess(finished)) tokensLeftToday = Number(finished.body);
    }
    out.send('end', { promptId, status, ...usage, tokensLeftToday, answerSha256, model });
  };

  // One time-out covers the classifier and the answer, so the whole question ends before the page gives up.
  const timeout = AbortSignal.timeout(providerTimeoutMs());
  const both = AbortSignal.any([signal, timeout]);
  const refused = await guard(context, request, domainId, both, signal);
  const route = context.route;
  const recorded = await record(refused ? refused[1].decision : 'allowed', refused?.[0] ?? null, refused ? null : route);
  if (!isSuccess(recorded)) throw new Error('the prompt could not be recorded');
  const promptId = recorded.body as string;
  if (refused) {
    const [stage, verdict] = refused;
    out.send('refusal', { decision: verdict.decision, stage, message: verdict.message,
      ...(verdict.suggestedDomain ? { suggestedDomain: verdict.suggestedDomain } : {}),
      ...(verdict.examples ? { examples: verdict.examples } : {}) });
    return end(promptId, 'filtered', '');
  }
  if (!route) {
    out.send('error', { code: 'NO_ROUTE', message: MESSAGES.NO_ROUTE });
    return end(promptId, 'error', '');
  }
  out.send('meta', { promptId, model: route.model, provider: route.provider, decision: 'allowed' });
  const maxOutput = Math.max(1, Math.min(route.maxOutputTokens ?? MAX_OUTPUT_BY_TIER[context.domain!.tier] ?? 3072, context.tokensLeft));
  // Only a file request asks for the file block; in any other answer such a block is code like any other.
  const filter = new CodeFilter(request.fileRequest ? FILE_BLOCK_INFO : null);
  let text = '';
  const emit = (piece: string) => {
    if (piece === '') return;
    text += piece;
    out.send('delta', { text: piece });
  };
  const stream = askProvider(route, providerAsk(request, systemPrompt(domainId, request), maxOutput, route.temperature), both);
  try {
    let next = await stream.next();
    while (!next.done) {
      emit(filter.push(next.value));
      next = await stream.next();
    }
    emit(filter.end());
    if (filter.suppressed) out.send('notice', { kind: 'code_suppressed', text: MESSAGES.codeSuppressed });
    if (next.value.cutOff) out.send('notice', { kind: 'cut_off', text: MESSAGES.cutOff });
    // A block that is missing, broken or too long sends nothing: the page then offers the answer as Word.
    const description = readFileBlock(filter.kept);
    if (description) out.send('export', { export: description });
    const { inputTokens, outputTokens, cachedTokens } = next.value;
    return end(promptId, 'ok', text, { inputTokens, outputTokens, cachedTokens }, route.model);
  } catch (error) {
    if (signal.aborted) return end(promptId, 'stopped', text, undefined, route.model);
    const code = timeout.aborted ? 'TIMEOUT' : error instanceof ProviderError ? error.code : 'INTERNAL';
    out.send('error', { code, message: MESSAGES[code] });
    return end(promptId, 'error', text, undefined, route.model);
  }
}

Deno.serve(serve(async (request) => {
  if (request.method !== 'POST') return failure('BAD_REQUEST', 405);
  const caller = await signedInCaller(request);
  if (caller instanceof Response) return caller;
  const { userId, domainId: ownDomain } = caller;
  const body = await jsonObject(request, MAX_REQUEST_BYTES);
  if (!body || !isChatRequest(body)) return failure('BAD_REQUEST');
  const domainId = body.domainId ?? ownDomain;
  if (!domainId) return failure('FORBIDDEN');
  const loaded = await rpc('svc_chat_context', { p_user_id: userId, p_domain_id: domainId, p_continue_from: body.continueFrom ?? null });
  if (!isSuccess(loaded)) return failure('INTERNAL');
  const context = loaded.body as ChatContext;
  // The database knows the domains: an unknown code is a bad request, a disabled domain has no AI.
  if (!context.domain) return failure('BAD_REQUEST');
  if (!context.domain.enabled) return failure('FORBIDDEN');
  if (!context.continueAllowed) return failure('BAD_REQUEST');

  // The page going away (a stop, a closed window) cancels the stream; the answer so far is kept as stopped.
  const stopped = new AbortController();
  const events = new ReadableStream<Uint8Array>({
    start(controller) {
      const out = new EventWriter(controller);
      answer(out, body, userId, domainId, context, stopped.signal).catch((error) => {
        console.error(error);
        out.send('error', { code: 'INTERNAL', message: MESSAGES.INTERNAL });
      }).finally(() => out.close());
    },
    cancel() {
      stopped.abort();
    },
  });
  return new Response(events, {
    headers: { ...CORS_HEADERS, 'content-type': 'text/event-stream; charset=utf-8', 'cache-control': 'no-store' },
  });
}));
