// Built from resources/server/src by `npm run bundle` in devserver/; edit the sources, not this file.

// src/shared/codes.ts
var CODES = {
  BAD_REQUEST: [400, "The request was not accepted. Please try again."],
  FORBIDDEN: [403, "You are not allowed to do this."],
  RATE_LIMITED: [429, "Too many requests. Please wait a minute and try again."],
  INTERNAL: [500, "Something went wrong. Please try again."],
  SETUP_DONE: [409, "This company server is already set up."],
  CONNECTION_CODE_INVALID: [403, "This PC connection code is not valid. Please ask your Admin for the current code."],
  DEVICE_NOT_REGISTERED: [403, "This PC is not connected to your company server. Please enter the PC connection code from your Admin."],
  DEVICE_RELEASED: [403, "This PC was released by your Administrator."],
  DEVICE_NOT_VERIFIED: [401, "This PC could not prove its identity. Please enter the PC connection code from your Admin again."],
  REQUEST_EXPIRED: [400, "The clock of this PC is wrong. Please correct the date and time, then try again."],
  REQUEST_REPLAYED: [409, "This request was already used. Please try again."],
  INVALID_CREDENTIALS: [401, "The username or password is incorrect."],
  ACCOUNT_LOCKED: [423, "This account is locked after too many wrong passwords. Please ask your Administrator to unlock it."],
  ACCOUNT_DISABLED: [403, "This account is disabled. Please contact your Administrator."],
  BAD_SIGNATURE: [401, "Your session has ended. Please sign in again."],
  ADMIN_PC_NOT_APPROVED: [403, "Admin sign-in is allowed only on approved PCs. Please use an approved PC."],
  LEVEL2_INVALID: [401, "The Level-2 password is not correct."],
  PASSWORD_REUSED: [409, "The new password must be different from the Level-2 password."],
  LEVEL2_LOCKED: [423, "Uploads are locked after too many wrong Level-2 passwords. Please ask your Administrator."],
  UPLOAD_DAMAGED: [409, "The upload was damaged. Please try again."],
  UPLOAD_TYPE: [415, "This file type is not allowed."],
  UPLOAD_CHECKING: [409, "Your company server is still checking the file. Please try again."],
  NOT_FOUND: [404, "This item no longer exists. Please reload and try again."]
};

// src/shared/http.ts
var CORS = {
  "access-control-allow-origin": "*",
  "access-control-allow-headers": "authorization, x-client-info, apikey, content-type, accept, x-corvaneai-setup-secret",
  "access-control-allow-methods": "GET, POST, OPTIONS"
};
var MAX_BODY_BYTES = 1024 * 1024;
var success = (fields) => Response.json({ ok: true, ...fields }, { headers: CORS });
function failure(code, status = CODES[code][0], fields = {}) {
  return Response.json({ ok: false, error: { code, message: CODES[code][1] }, ...fields }, { status, headers: CORS });
}
function serve(handler) {
  return async (request) => {
    if (request.method === "OPTIONS") return new Response(null, { status: 204, headers: CORS });
    try {
      return await handler(request);
    } catch (error) {
      console.error(error);
      return failure("INTERNAL");
    }
  };
}
async function jsonObject(request, maxBytes = MAX_BODY_BYTES) {
  const text2 = await request.text();
  if (new TextEncoder().encode(text2).length > maxBytes) return null;
  try {
    const value = JSON.parse(text2);
    return typeof value === "object" && value !== null && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

// src/shared/platform.ts
function key(name, legacyName) {
  const keys = Deno.env.get(name);
  if (keys) {
    try {
      const value = JSON.parse(keys).default;
      if (typeof value === "string" && value !== "") return value;
    } catch {
    }
  }
  return Deno.env.get(legacyName) ?? "";
}
var baseUrl = () => (Deno.env.get("SUPABASE_URL") ?? "").replace(/\/+$/, "");
var publishableKey = () => key("SUPABASE_PUBLISHABLE_KEYS", "SUPABASE_ANON_KEY");
var secretKey = () => key("SUPABASE_SECRET_KEYS", "SUPABASE_SERVICE_ROLE_KEY");
var AUTH_API_VERSION = "2024-01-01";
async function call(path, init) {
  const response = await fetch(`${baseUrl()}${path}`, {
    method: init.method,
    headers: {
      apikey: init.key,
      authorization: `Bearer ${init.token ?? init.key}`,
      "content-type": "application/json",
      "x-supabase-api-version": AUTH_API_VERSION
    },
    body: init.body === void 0 ? void 0 : JSON.stringify(init.body)
  });
  const text2 = await response.text();
  let body = null;
  try {
    body = text2 === "" ? null : JSON.parse(text2);
  } catch {
    body = text2;
  }
  return { status: response.status, body };
}
var rpc = (name, args) => call(`/rest/v1/rpc/${name}`, { method: "POST", key: secretKey(), body: args });
var rpcAsUser = (token, name, args) => call(`/rest/v1/rpc/${name}`, { method: "POST", key: publishableKey(), token, body: args });
var isSuccess = (answer) => answer.status >= 200 && answer.status < 300;

// src/shared/admin.ts
var BEARER = /^Bearer (\S+)$/i;
function refusalOf(answer) {
  if (answer.status === 401) return "BAD_SIGNATURE";
  const body = answer.body ?? {};
  if (body.code === "42501") return "FORBIDDEN";
  if (body.code === "P0002") return "NOT_FOUND";
  if (body.code === "P0001" && (body.message === "PASSWORD_REUSED" || body.message === "LEVEL2_INVALID" || body.message === "INVALID_CREDENTIALS")) return body.message;
  if (answer.status >= 400 && answer.status < 500) return "BAD_REQUEST";
  return "INTERNAL";
}
async function asCaller(token, name, args) {
  const answer = await rpcAsUser(token, name, args);
  return isSuccess(answer) ? { ok: true, body: answer.body } : { ok: false, response: failure(refusalOf(answer)) };
}
async function answerFrom(token, name, args, pick) {
  const called = await asCaller(token, name, args);
  if (!called.ok) return called.response;
  return success(pick ? pick(called.body) : {});
}
function adminFunction(actions) {
  return async (request) => {
    if (request.method !== "POST") return failure("BAD_REQUEST", 405);
    const token = BEARER.exec(request.headers.get("authorization") ?? "")?.[1];
    if (!token) return failure("BAD_SIGNATURE");
    const body = await jsonObject(request);
    const action = typeof body?.action === "string" ? body.action : "";
    const handler = Object.hasOwn(actions, action) ? actions[action] : void 0;
    if (!body || !handler) return failure("BAD_REQUEST");
    return handler({ token, action, body });
  };
}
var text = (value) => typeof value === "string" ? value : void 0;
var optionalText = (value) => value === void 0 || value === null ? null : text(value);
var UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
var uuid = (value) => typeof value === "string" && UUID.test(value) ? value : void 0;

// src/shared/sse-lines.ts
async function* readEvents(body) {
  const reader = body.pipeThrough(new TextDecoderStream()).getReader();
  let buffer = "";
  let event = "";
  let data = [];
  try {
    for (; ; ) {
      const { done, value } = await reader.read();
      if (done) return;
      buffer += value;
      const lines = buffer.split(/\r\n|\r|\n/);
      buffer = lines.pop() ?? "";
      for (const line of lines) {
        if (line === "") {
          if (data.length > 0) yield { event: event || "message", data: data.join("\n") };
          event = "";
          data = [];
        } else if (line.startsWith("event:")) event = line.slice(6).trim();
        else if (line.startsWith("data:")) data.push(line.slice(5).replace(/^ /, ""));
      }
    }
  } finally {
    await reader.cancel().catch(() => void 0);
  }
}

// src/shared/ai-provider.ts
var ProviderError = class extends Error {
  constructor(code) {
    super(code);
    this.code = code;
  }
  code;
};
var ANTHROPIC = "https://api.anthropic.com";
var OPENAI = "https://api.openai.com";
var GOOGLE = "https://generativelanguage.googleapis.com";
var count = (value) => typeof value === "number" && Number.isFinite(value) ? value : 0;
function wireRequest(route, ask) {
  const last = ask.messages.length - 1;
  if (route.provider === "anthropic") {
    return {
      url: `${ANTHROPIC}/v1/messages`,
      headers: { "x-api-key": route.apiKey, "anthropic-version": "2023-06-01" },
      body: {
        model: route.model,
        system: ask.system,
        max_tokens: ask.maxOutputTokens,
        stream: true,
        ...ask.temperature === null ? {} : { temperature: ask.temperature },
        messages: ask.messages.map((m, i) => ({
          role: m.role,
          content: [
            ...i === last ? ask.images.map((image) => ({ type: "image", source: { type: "base64", media_type: image.mediaType, data: image.base64 } })) : [],
            { type: "text", text: m.text }
          ]
        }))
      }
    };
  }
  if (route.provider === "google") {
    return {
      url: `${GOOGLE}/v1beta/models/${encodeURIComponent(route.model)}:streamGenerateContent?alt=sse`,
      headers: { "x-goog-api-key": route.apiKey },
      body: {
        systemInstruction: { parts: [{ text: ask.system }] },
        generationConfig: { maxOutputTokens: ask.maxOutputTokens, ...ask.temperature === null ? {} : { temperature: ask.temperature } },
        contents: ask.messages.map((m, i) => ({
          role: m.role === "assistant" ? "model" : "user",
          parts: [
            ...i === last ? ask.images.map((image) => ({ inline_data: { mime_type: image.mediaType, data: image.base64 } })) : [],
            { text: m.text }
          ]
        }))
      }
    };
  }
  const azure = route.provider === "azure_openai";
  return {
    url: azure ? `${(route.baseUrl ?? "").replace(/\/+$/, "")}/openai/deployments/${encodeURIComponent(route.model)}/chat/completions?api-version=2024-10-21` : `${OPENAI}/v1/chat/completions`,
    headers: azure ? { "api-key": route.apiKey } : { authorization: `Bearer ${route.apiKey}` },
    body: {
      model: route.model,
      stream: true,
      stream_options: { include_usage: true },
      max_completion_tokens: ask.maxOutputTokens,
      ...ask.temperature === null ? {} : { temperature: ask.temperature },
      messages: [
        { role: "system", content: ask.system },
        ...ask.messages.map((m, i) => ({
          role: m.role,
          content: i === last && ask.images.length > 0 ? [...ask.images.map((image) => ({ type: "image_url", image_url: { url: `data:${image.mediaType};base64,${image.base64}` } })), { type: "text", text: m.text }] : m.text
        }))
      ]
    }
  };
}
function failureOf(status) {
  if (status === 401 || status === 403) return "PROVIDER_KEY";
  if (status === 402 || status === 429) return "PROVIDER_LIMIT";
  return "PROVIDER_DOWN";
}
function readPiece(provider, event, data, usage) {
  const d = data;
  if (provider === "anthropic") {
    if (event === "error") throw new ProviderError(d?.error?.type === "overloaded_error" ? "PROVIDER_LIMIT" : "PROVIDER_DOWN");
    if (event === "message_start") {
      usage.inputTokens = count(d.message?.usage?.input_tokens) + count(d.message?.usage?.cache_read_input_tokens);
      usage.cachedTokens = count(d.message?.usage?.cache_read_input_tokens);
    }
    if (event === "message_delta") {
      usage.outputTokens = count(d.usage?.output_tokens);
      usage.cutOff = d.delta?.stop_reason === "max_tokens";
    }
    return event === "content_block_delta" && d.delta?.type === "text_delta" ? String(d.delta.text ?? "") : "";
  }
  if (provider === "google") {
    const candidate = d.candidates?.[0];
    if (d.usageMetadata) {
      usage.inputTokens = count(d.usageMetadata.promptTokenCount);
      usage.outputTokens = count(d.usageMetadata.candidatesTokenCount);
      usage.cachedTokens = count(d.usageMetadata.cachedContentTokenCount);
    }
    if (candidate?.finishReason === "MAX_TOKENS") usage.cutOff = true;
    return (candidate?.content?.parts ?? []).map((part) => typeof part.text === "string" ? part.text : "").join("");
  }
  if (d.usage) {
    usage.inputTokens = count(d.usage.prompt_tokens);
    usage.outputTokens = count(d.usage.completion_tokens);
    usage.cachedTokens = count(d.usage.prompt_tokens_details?.cached_tokens);
  }
  const choice = d.choices?.[0];
  if (choice?.finish_reason === "length") usage.cutOff = true;
  return typeof choice?.delta?.content === "string" ? choice.delta.content : "";
}
async function* askProvider(route, ask, signal) {
  const wire = wireRequest(route, ask);
  let response;
  try {
    response = await fetch(wire.url, {
      method: "POST",
      headers: { "content-type": "application/json", accept: "text/event-stream", ...wire.headers },
      body: JSON.stringify(wire.body),
      signal,
      redirect: "error"
    });
  } catch (error) {
    if (signal.aborted) throw error;
    throw new ProviderError("PROVIDER_DOWN");
  }
  if (!response.ok || !response.body) {
    await response.body?.cancel().catch(() => void 0);
    throw new ProviderError(failureOf(response.status));
  }
  const usage = { inputTokens: 0, outputTokens: 0, cachedTokens: 0, cutOff: false };
  try {
    for await (const { event, data } of readEvents(response.body)) {
      if (data === "[DONE]") break;
      let parsed;
      try {
        parsed = JSON.parse(data);
      } catch {
        continue;
      }
      const piece = readPiece(route.provider, event, parsed, usage);
      if (piece !== "") yield piece;
    }
  } catch (error) {
    if (signal.aborted || error instanceof ProviderError) throw error;
    throw new ProviderError("PROVIDER_DOWN");
  }
  return usage;
}

// src/functions/admin-keys.ts
var PROVIDERS = ["anthropic", "openai", "google", "azure_openai"];
var API_KEY = /^[!-~]{8,512}$/;
var TEST_MODELS = {
  anthropic: "claude-3-5-haiku-latest",
  openai: "gpt-4o-mini",
  google: "gemini-1.5-flash",
  azure_openai: "gpt-4o-mini"
};
var KEY_WORKS = "Key works.";
var KEY_REJECTED = "Key rejected by provider.";
var PROVIDER_UNREACHABLE = "Provider not reachable — check the internet connection and try again.";
var TEST_TIMEOUT_MS = 2e4;
var providerAnswer = (row) => ({ provider: row });
async function add({ token, body }) {
  const provider = text(body.provider);
  const label = text(body.label)?.trim();
  const baseUrl2 = optionalText(body.baseUrl);
  const valid = provider !== void 0 && PROVIDERS.includes(provider) && label !== void 0 && label.length >= 1 && [...label].length <= 80 && typeof body.apiKey === "string" && API_KEY.test(body.apiKey) && baseUrl2 !== void 0;
  if (!valid) return failure("BAD_REQUEST");
  return answerFrom(
    token,
    "admin_add_provider",
    { p_provider: provider, p_label: label, p_api_key: body.apiKey, p_base_url: baseUrl2 },
    providerAnswer
  );
}
async function replace({ token, body }) {
  const providerId = uuid(body.providerId);
  if (!providerId || typeof body.apiKey !== "string" || !API_KEY.test(body.apiKey)) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_replace_provider_key", { p_provider_id: providerId, p_api_key: body.apiKey }, providerAnswer);
}
async function tryKey(provider, baseUrl2, apiKey, model) {
  const route = { provider, baseUrl: baseUrl2, apiKey, model };
  const ask = { system: "Answer with one word.", messages: [{ role: "user", text: "Ping" }], images: [], maxOutputTokens: 1, temperature: null };
  const signal = AbortSignal.timeout(TEST_TIMEOUT_MS);
  try {
    const answer = askProvider(route, ask, signal);
    while (!(await answer.next()).done) {
    }
    return { status: "active", message: KEY_WORKS };
  } catch (error) {
    if (error instanceof ProviderError && error.code === "PROVIDER_KEY") return { status: "error", message: KEY_REJECTED };
    if (error instanceof ProviderError && error.code === "PROVIDER_LIMIT") return { status: "active", message: KEY_WORKS };
    return { status: "error", message: PROVIDER_UNREACHABLE };
  }
}
async function test({ token, body }) {
  const providerId = uuid(body.providerId);
  if (!providerId) return failure("BAD_REQUEST");
  const caller = await asCaller(token, "admin_caller", {});
  if (!caller.ok) return caller.response;
  const found = await rpc("svc_provider_for_test", { p_provider_id: providerId });
  if (!isSuccess(found)) return failure("INTERNAL");
  const key2 = found.body;
  if (!key2) return failure("NOT_FOUND");
  const result = key2.apiKey === null ? { status: "error", message: KEY_REJECTED } : await tryKey(key2.provider, key2.baseUrl, key2.apiKey, key2.model ?? TEST_MODELS[key2.provider]);
  return answerFrom(
    token,
    "admin_record_key_test",
    { p_provider_id: providerId, p_status: result.status, p_message: result.message },
    () => result
  );
}
async function revoke({ token, body }) {
  const providerId = uuid(body.providerId);
  if (!providerId || typeof body.reason !== "string") return failure("BAD_REQUEST");
  return answerFrom(token, "admin_revoke_provider", { p_provider_id: providerId, p_reason: body.reason });
}
async function tierDefaults({ token, body }) {
  const providerId = uuid(body.providerId);
  if (!providerId) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_apply_tier_defaults", { p_provider_id: providerId }, (answer) => answer);
}
Deno.serve(serve(adminFunction({ add, test, replace, revoke, applyTierDefaults: tierDefaults })));
