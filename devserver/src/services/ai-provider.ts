import { isObject } from '../http/body.js';
import { err, ok, type Result } from '../result.js';

// The AI providers' streaming APIs, answered locally since the real providers cannot be reached from here. By
// default a deterministic responder answers from the question; tests set a scripted answer instead. Each
// provider's own wire format is spoken, so the chat function runs unchanged.

type Wire = 'anthropic' | 'openai' | 'google';

const PROVIDER_HOSTS: Record<string, Wire> = {
  'api.anthropic.com': 'anthropic',
  'api.openai.com': 'openai',
  'generativelanguage.googleapis.com': 'google',
};
const AZURE_HOST = /\.openai\.azure\.com$/;

export interface ScriptedAnswer {
  pieces: string[];
  delayMs: number;
  // An HTTP status other than 200 refuses the request as the provider would.
  status: number;
  // The connection breaks after the pieces instead of ending the answer.
  drop: boolean;
  // After the pieces nothing more comes, until the caller gives up.
  stall: boolean;
  cutOff: boolean;
  inputTokens: number | null;
  outputTokens: number | null;
  cachedTokens: number;
}

export interface ProviderCall {
  wire: Wire;
  url: string;
  headers: Record<string, string>;
  body: Record<string, unknown>;
}

const MAX_CALLS_KEPT = 50;
// The deterministic answer arrives in paced pieces, as a provider's does.
const RESPONDER_PIECE_DELAY_MS = 20;
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const tokensOf = (text: string) => Math.max(1, Math.ceil(text.length / 4));

const number = (value: unknown, fallback: number | null) => (typeof value === 'number' && value >= 0 ? value : fallback);

const plainAnswer = (pieces: string[]): ScriptedAnswer => ({
  pieces, delayMs: 0, status: 200, drop: false, stall: false, cutOff: false, inputTokens: null, outputTokens: null, cachedTokens: 0,
});

// A classifier script is its verdict, with `status` or `stall` for a classifier that refuses or stays silent.
function classifierScript(fields: Record<string, unknown>): ScriptedAnswer {
  const { status, stall, ...verdict } = fields;
  const silent = stall === true;
  return { ...plainAnswer(silent ? [] : [JSON.stringify(verdict)]), status: number(status, 200)!, stall: silent };
}

function parseScript(fields: unknown): Result<{ answer: ScriptedAnswer | null; classifier: ScriptedAnswer | null }> {
  if (!isObject(fields)) return err('the script must be an object');
  let answer: ScriptedAnswer | null = null;
  if (fields.answer !== undefined) {
    const a = fields.answer;
    if (!isObject(a) || !Array.isArray(a.pieces) || !a.pieces.every((p) => typeof p === 'string')) return err('answer.pieces must be texts');
    answer = {
      pieces: a.pieces as string[], delayMs: number(a.delayMs, 0)!, status: number(a.status, 200)!, drop: a.drop === true,
      stall: a.stall === true, cutOff: a.cutOff === true, inputTokens: number(a.inputTokens, null),
      outputTokens: number(a.outputTokens, null), cachedTokens: number(a.cachedTokens, 0)!,
    };
  }
  if (fields.classifier !== undefined && !isObject(fields.classifier)) return err('classifier must be an object');
  return ok({ answer, classifier: fields.classifier === undefined ? null : classifierScript(fields.classifier as Record<string, unknown>) });
}

// One event of the answer in the provider's format.
function encode(wire: Wire, part: { text?: string; start?: { input: number; cached: number }; end?: { cutOff: boolean; input: number; output: number; cached: number } }): string {
  const sse = (data: unknown, event?: string) => `${event ? `event: ${event}\n` : ''}data: ${JSON.stringify(data)}\n\n`;
  if (wire === 'anthropic') {
    if (part.start !== undefined) {
      const usage = { input_tokens: part.start.input - part.start.cached, cache_read_input_tokens: part.start.cached, output_tokens: 1 };
      return sse({ type: 'message_start', message: { usage } }, 'message_start');
    }
    if (part.text !== undefined) return sse({ type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text: part.text } }, 'content_block_delta');
    const end = part.end!;
    return sse({ type: 'message_delta', delta: { stop_reason: end.cutOff ? 'max_tokens' : 'end_turn' }, usage: { output_tokens: end.output } }, 'message_delta') +
      sse({ type: 'message_stop' }, 'message_stop');
  }
  if (wire === 'google') {
    if (part.start !== undefined) return '';
    if (part.text !== undefined) return sse({ candidates: [{ content: { role: 'model', parts: [{ text: part.text }] } }] });
    const end = part.end!;
    return sse({ candidates: [{ content: { role: 'model', parts: [] }, finishReason: end.cutOff ? 'MAX_TOKENS' : 'STOP' }],
      usageMetadata: { promptTokenCount: end.input, candidatesTokenCount: end.output, cachedContentTokenCount: end.cached } });
  }
  if (part.start !== undefined) return '';
  if (part.text !== undefined) return sse({ choices: [{ index: 0, delta: { content: part.text } }] });
  const end = part.end!;
  return sse({ choices: [{ index: 0, delta: {}, finish_reason: end.cutOff ? 'length' : 'stop' }] }) +
    sse({ choices: [], usage: { prompt_tokens: end.input, completion_tokens: end.output, prompt_tokens_details: { cached_tokens: end.cached } } }) +
    'data: [DONE]\n\n';
}

// The question's text and the instructions, whatever the provider's format.
function questionOf(wire: Wire, body: Record<string, any>): { system: string; prompt: string; chars: number } {
  const textOf = (content: unknown): string => typeof content === 'string' ? content
    : Array.isArray(content) ? content.map((part) => (typeof part?.text === 'string' ? part.text : '')).join('') : '';
  const messages: unknown[] = wire === 'google' ? body.contents ?? [] : body.messages ?? [];
  const texts = messages.map((m: any) => (wire === 'google' ? textOf(m?.parts) : textOf(m?.content)));
  const system = wire === 'anthropic' ? String(body.system ?? '') : wire === 'google' ? textOf(body.systemInstruction?.parts) : texts[0] ?? '';
  return { system, prompt: texts.at(-1) ?? '', chars: texts.join('').length + system.length };
}

// A classifier's verdict from the stand-in: a question of one or two words is unclear.
function classifierVerdict(prompt: string): Record<string, unknown> {
  const words = prompt.trim().split(/\s+/).filter(Boolean);
  return words.length <= 2
    ? { decision: 'clarify', message: 'What would you like to know? Please describe the task.', suggestedDomain: null,
        examples: ['Summarise the attached SOP', 'List the checks before a line clearance'] }
    : { decision: 'allowed' };
}

// The deterministic answer: the same question always gives the same text, in several pieces.
function responderAnswer(prompt: string): string[] {
  const question = prompt.split('\n')[0].slice(0, 200);
  const text = `**Answer** to: ${question}\n\n- First, check the relevant procedure.\n- Then record what you found.\n\nThis answer comes from the local stand-in.`;
  return text.match(/[\s\S]{1,24}/g) ?? [text];
}

export class AiProviderStandIn {
  private answer: ScriptedAnswer | null = null;
  private classifier: ScriptedAnswer | null = null;
  readonly calls: ProviderCall[] = [];

  /** The provider format an address belongs to, or null for any other address. */
  static wireOf(url: URL): Wire | null {
    if (url.protocol !== 'https:') return null;
    if (AZURE_HOST.test(url.hostname)) return 'openai';
    return PROVIDER_HOSTS[url.hostname] ?? null;
  }

  setScript(fields: unknown): Result<null> {
    const parsed = parseScript(fields);
    if (!parsed.ok) return parsed;
    this.answer = parsed.value.answer;
    this.classifier = parsed.value.classifier;
    return ok(null);
  }

  clear(): void {
    this.answer = null;
    this.classifier = null;
    this.calls.length = 0;
  }

  async respond(request: Request): Promise<Response> {
    const url = new URL(request.url);
    const wire = AiProviderStandIn.wireOf(url)!;
    const body = (await request.json().catch(() => null)) as Record<string, unknown> | null;
    if (!isObject(body)) return Response.json({ error: { message: 'invalid JSON' } }, { status: 400 });
    this.calls.push({ wire, url: url.href, headers: Object.fromEntries(request.headers), body });
    if (this.calls.length > MAX_CALLS_KEPT) this.calls.shift();
    const key = request.headers.get('x-api-key') ?? request.headers.get('x-goog-api-key') ?? request.headers.get('api-key') ??
      /^Bearer (.+)$/.exec(request.headers.get('authorization') ?? '')?.[1] ?? '';
    if (key === '') return Response.json({ error: { message: 'missing API key' } }, { status: 401 });
    const question = questionOf(wire, body);
    const isClassifier = question.system.includes('Answer with one JSON object only');
    const script: ScriptedAnswer = isClassifier
      ? this.classifier ?? plainAnswer([JSON.stringify(classifierVerdict(question.prompt))])
      : this.answer ?? { ...plainAnswer(responderAnswer(question.prompt)), delayMs: RESPONDER_PIECE_DELAY_MS };
    if (script.status !== 200) return Response.json({ error: { message: 'refused by the stand-in provider' } }, { status: script.status });
    const input = script.inputTokens ?? tokensOf(' '.repeat(question.chars));
    const output = script.outputTokens ?? tokensOf(script.pieces.join(''));
    const encoder = new TextEncoder();
    const signal = request.signal;
    const stream = new ReadableStream<Uint8Array>({
      async start(controller) {
        signal.addEventListener('abort', () => {
          try {
            controller.error(signal.reason);
          } catch {
            // Already ended.
          }
        }, { once: true });
        const send = (text: string) => { if (text !== '') controller.enqueue(encoder.encode(text)); };
        try {
          send(encode(wire, { start: { input, cached: script.cachedTokens } }));
          for (const piece of script.pieces) {
            if (script.delayMs > 0) await wait(script.delayMs);
            if (signal.aborted) return;
            send(encode(wire, { text: piece }));
          }
          if (script.drop) {
            controller.error(new Error('the stand-in provider dropped the connection'));
            return;
          }
          // The abort listener above ends a silent answer.
          if (script.stall) return;
          send(encode(wire, { end: { cutOff: script.cutOff, input, output, cached: script.cachedTokens } }));
          controller.close();
        } catch {
          // The function went away; nothing more to send.
        }
      },
    });
    return new Response(stream, { headers: { 'content-type': 'text/event-stream' } });
  }
}
