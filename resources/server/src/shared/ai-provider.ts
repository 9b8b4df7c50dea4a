import { readEvents } from './sse-lines.js';

// The one way the chat reaches an AI provider: the provider's own streaming HTTP API, answered as pieces of
// text and, at the end, the tokens used.

export type ProviderName = 'anthropic' | 'openai' | 'google' | 'azure_openai';

export interface ProviderRoute {
  provider: ProviderName;
  baseUrl: string | null;
  apiKey: string;
  model: string;
}

export interface ProviderAsk {
  system: string;
  messages: { role: 'user' | 'assistant'; text: string }[];
  images: { mediaType: string; base64: string }[];
  maxOutputTokens: number;
  temperature: number | null;
}

export interface ProviderUsage {
  inputTokens: number;
  outputTokens: number;
  cachedTokens: number;
  /** The answer stopped at its length limit. */
  cutOff: boolean;
}

export type ProviderFailure = 'PROVIDER_KEY' | 'PROVIDER_DOWN' | 'PROVIDER_LIMIT';

export class ProviderError extends Error {
  constructor(readonly code: ProviderFailure) {
    super(code);
  }
}

const ANTHROPIC = 'https://api.anthropic.com';
const OPENAI = 'https://api.openai.com';
const GOOGLE = 'https://generativelanguage.googleapis.com';
const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

interface WireRequest { url: string; headers: Record<string, string>; body: unknown }

function wireRequest(route: ProviderRoute, ask: ProviderAsk): WireRequest {
  const last = ask.messages.length - 1;
  if (route.provider === 'anthropic') {
    return {
      url: `${ANTHROPIC}/v1/messages`,
      headers: { 'x-api-key': route.apiKey, 'anthropic-version': '2023-06-01' },
      body: {
        model: route.model, system: ask.system, max_tokens: ask.maxOutputTokens, stream: true,
        ...(ask.temperature === null ? {} : { temperature: ask.temperature }),
        messages: ask.messages.map((m, i) => ({
          role: m.role,
          content: [
            ...(i === last ? ask.images.map((image) => ({ type: 'image', source: { type: 'base64', media_type: image.mediaType, data: image.base64 } })) : []),
            { type: 'text', text: m.text },
          ],
        })),
      },
    };
  }
  if (route.provider === 'google') {
    return {
      url: `${GOOGLE}/v1beta/models/${encodeURIComponent(route.model)}:streamGenerateContent?alt=sse`,
      headers: { 'x-goog-api-key': route.apiKey },
      body: {
        systemInstruction: { parts: [{ text: ask.system }] },
        generationConfig: { maxOutputTokens: ask.maxOutputTokens, ...(ask.temperature === null ? {} : { temperature: ask.temperature }) },
        contents: ask.messages.map((m, i) => ({
          role: m.role === 'assistant' ? 'model' : 'user',
          parts: [
            ...(i === last ? ask.images.map((image) => ({ inline_data: { mime_type: image.mediaType, data: image.base64 } })) : []),
            { text: m.text },
          ],
        })),
      },
    };
  }
  const azure = route.provider === 'azure_openai';
  return {
    url: azure
      ? `${(route.baseUrl ?? '').replace(/\/+$/, '')}/openai/deployments/${encodeURIComponent(route.model)}/chat/completions?api-version=2024-10-21`
      : `${OPENAI}/v1/chat/completions`,
    headers: azure ? { 'api-key': route.apiKey } : { authorization: `Bearer ${route.apiKey}` },
    body: {
      model: route.model, stream: true, stream_options: { include_usage: true }, max_completion_tokens: ask.maxOutputTokens,
      ...(ask.temperature === null ? {} : { temperature: ask.temperature }),
      messages: [
        { role: 'system', content: ask.system },
        ...ask.messages.map((m, i) => ({
          role: m.role,
          content: i === last && ask.images.length > 0
            ? [...ask.images.map((image) => ({ type: 'image_url', image_url: { url: `data:${image.mediaType};base64,${image.base64}` } })), { type: 'text', text: m.text }]
            : m.text,
        })),
      ],
    },
  };
}

function failureOf(status: number): ProviderFailure {
  if (status === 401 || status === 403) return 'PROVIDER_KEY';
  if (status === 402 || status === 429) return 'PROVIDER_LIMIT';
  return 'PROVIDER_DOWN';
}

/** Reads one provider event into text and usage; returns the text piece, if any. */
function readPiece(provider: ProviderName, event: string, data: unknown, usage: ProviderUsage): string {
  const d = data as Record<string, any>;
  if (provider === 'anthropic') {
    if (event === 'error') throw new ProviderError(d?.error?.type === 'overloaded_error' ? 'PROVIDER_LIMIT' : 'PROVIDER_DOWN');
    if (event === 'message_start') {
      usage.inputTokens = count(d.message?.usage?.input_tokens) + count(d.message?.usage?.cache_read_input_tokens);
      usage.cachedTokens = count(d.message?.usage?.cache_read_input_tokens);
    }
    if (event === 'message_delta') {
      usage.outputTokens = count(d.usage?.output_tokens);
      usage.cutOff = d.delta?.stop_reason === 'max_tokens';
    }
    return event === 'content_block_delta' && d.delta?.type === 'text_delta' ? String(d.delta.text ?? '') : '';
  }
  if (provider === 'google') {
    const candidate = d.candidates?.[0];
    if (d.usageMetadata) {
      usage.inputTokens = count(d.usageMetadata.promptTokenCount);
      usage.outputTokens = count(d.usageMetadata.candidatesTokenCount);
      usage.cachedTokens = count(d.usageMetadata.cachedContentTokenCount);
    }
    if (candidate?.finishReason === 'MAX_TOKENS') usage.cutOff = true;
    return (candidate?.content?.parts ?? []).map((part: { text?: unknown }) => (typeof part.text === 'string' ? part.text : '')).join('');
  }
  if (d.usage) {
    usage.inputTokens = count(d.usage.prompt_tokens);
    usage.outputTokens = count(d.usage.completion_tokens);
    usage.cachedTokens = count(d.usage.prompt_tokens_details?.cached_tokens);
  }
  const choice = d.choices?.[0];
  if (choice?.finish_reason === 'length') usage.cutOff = true;
  return typeof choice?.delta?.content === 'string' ? choice.delta.content : '';
}

/**
 * Asks the provider and yields the answer's text as it streams; returns the tokens used. Fails with a
 * `ProviderError`, or with the abort when `signal` ends the request.
 */
export async function* askProvider(route: ProviderRoute, ask: ProviderAsk, signal: AbortSignal): AsyncGenerator<string, ProviderUsage> {
  const wire = wireRequest(route, ask);
  let response: Response;
  try {
    response = await fetch(wire.url, {
      method: 'POST', headers: { 'content-type': 'application/json', accept: 'text/event-stream', ...wire.headers },
      body: JSON.stringify(wire.body), signal, redirect: 'error',
    });
  } catch (error) {
    if (signal.aborted) throw error;
    throw new ProviderError('PROVIDER_DOWN');
  }
  if (!response.ok || !response.body) {
    await response.body?.cancel().catch(() => undefined);
    throw new ProviderError(failureOf(response.status));
  }
  const usage: ProviderUsage = { inputTokens: 0, outputTokens: 0, cachedTokens: 0, cutOff: false };
  try {
    for await (const { event, data } of readEvents(response.body)) {
      if (data === '[DONE]') break;
      let parsed: unknown;
      try {
        parsed = JSON.parse(data);
      } catch {
        continue;
      }
      const piece = readPiece(route.provider, event, parsed, usage);
      if (piece !== '') yield piece;
    }
  } catch (error) {
    if (signal.aborted || error instanceof ProviderError) throw error;
    throw new ProviderError('PROVIDER_DOWN');
  }
  return usage;
}
