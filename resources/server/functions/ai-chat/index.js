// Built from resources/server/src by `npm run bundle` in devserver/; edit the sources, not this file.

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

// src/shared/answer-file.ts
var FILE_BLOCK_INFO = "cva-file";
var MAX_DESCRIPTION_LENGTH = 1e7;
var FILE_INSTRUCTION = `The user asks for a file. Answer with a short summary of the file, then put the file itself as one JSON object in a fenced block that opens with \`\`\`${FILE_BLOCK_INFO} and closes with \`\`\`. The object has "type" (one of "docx", "xlsx", "pptx", "pdf", "chart", "diagram", "email"), "title" (1 to 200 characters) and exactly the one section for its type: "docx" (also for "pdf"): {"sections": [{"heading"?, "paragraphs"?: [texts], "bullets"?: [texts], "table"?: {"headers": [texts], "rows": [[texts or numbers]]}}]}; "xlsx": {"sheets": [{"name" (1 to 31 characters, none of : \\ / ? * [ ]), "columns"?: [{"header", "width"?}], "rows": [[text, number, true, false or null]], "formulas"?: [{"cell": "B7", "formula": "=SUM(B2:B6)"}]}]}; "pptx": {"slides": [{"title", "bullets"?: [texts], "notes"?}]}; "chart": {"kind": "bar", "line" or "pie", "labels": [texts], "series": [{"name", "values": [one number per label]}]}; "diagram": {"mermaid": diagram text}; "email": {"subject" (1 to 200 characters), "body"}. Every text is at most 20,000 characters.`;
function readFileBlock(block) {
  if (block === null || block.length > MAX_DESCRIPTION_LENGTH) return null;
  try {
    const value = JSON.parse(block);
    return typeof value === "object" && value !== null && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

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
var CORS_HEADERS = CORS;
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
var isSuccess = (answer2) => answer2.status >= 200 && answer2.status < 300;

// src/shared/caller.ts
async function signedInCaller(request) {
  const token = /^Bearer (\S+)$/i.exec(request.headers.get("authorization") ?? "")?.[1];
  if (!token) return failure("BAD_SIGNATURE");
  const caller = await rpcAsUser(token, "chat_caller", {});
  if (caller.status === 401) return failure("BAD_SIGNATURE");
  if (caller.status === 403) return failure("FORBIDDEN");
  if (!isSuccess(caller)) return failure("INTERNAL");
  return caller.body;
}

// src/shared/chat-request.ts
var MAX_REQUEST_BYTES = 6291456;
var BASE64 = /^[A-Za-z0-9+/]+={0,2}$/;
var UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
var text = (value, min, max) => typeof value === "string" && value.length >= min && value.length <= max;
var id = (value) => text(value, 1, 128);
var list = (value, max, item) => Array.isArray(value) && value.length <= max && value.every((entry) => typeof entry === "object" && entry !== null && item(entry));
var DOMAIN_CODE = /^[A-Z]{2,3}$/;
function isChatRequest(body) {
  return id(body.conversationId) && id(body.sessionId) && (body.domainId === void 0 || typeof body.domainId === "string" && DOMAIN_CODE.test(body.domainId)) && text(body.prompt, 1, 2e4) && list(body.history, 40, (t) => (t.role === "user" || t.role === "assistant") && text(t.text, 0, 512e3) && (t.sha256 === void 0 || typeof t.sha256 === "string" && /^[0-9a-f]{64}$/.test(t.sha256))) && list(body.documents, 10, (d) => id(d.uploadId) && text(d.name, 1, 255) && text(d.text, 0, 2e6)) && list(body.images, 10, (i) => id(i.uploadId) && (i.mediaType === "image/png" || i.mediaType === "image/jpeg") && text(i.base64, 1, 14e6) && BASE64.test(i.base64)) && typeof body.fileRequest === "boolean" && (body.continueFrom === void 0 || typeof body.continueFrom === "string" && UUID.test(body.continueFrom)) && (body.mode === void 0 || body.mode === "chat" || body.mode === "mail");
}

// src/shared/code-filter.ts
var CodeFilter = class {
  constructor(keptInfo = null) {
    this.keptInfo = keptInfo;
  }
  keptInfo;
  suppressed = false;
  kept = null;
  line = "";
  passing = false;
  inCode = false;
  block = null;
  push(text2) {
    let out = "";
    for (const char of text2) {
      if (char === "\n") {
        out += this.endLine();
        continue;
      }
      if (this.passing) {
        out += char;
        continue;
      }
      this.line += char;
      if (!this.mayBeFence()) {
        if (this.inCode) continue;
        out += this.line;
        this.line = "";
        this.passing = true;
      }
    }
    return out;
  }
  /** The answer ended: a line still held back goes out unless it is code. */
  end() {
    if (this.line === "") return "";
    return this.endLine().replace(/\n$/, "");
  }
  endLine() {
    const wasPassing = this.passing;
    this.passing = false;
    const line = this.line;
    this.line = "";
    if (wasPassing) return "\n";
    if (this.fenceOf(line)) {
      if (!this.inCode && this.keptInfo !== null && line.trim().replace(/^(`{3,}|~{3,})/, "").trim() === this.keptInfo) {
        this.block = "";
      } else if (this.inCode && this.block !== null) {
        this.kept ??= this.block;
        this.block = null;
      } else {
        this.suppressed = true;
      }
      this.inCode = !this.inCode;
      return "";
    }
    if (this.inCode) {
      if (this.block !== null) this.block += `${line}
`;
      return "";
    }
    return `${line}
`;
  }
  mayBeFence() {
    const trimmed = this.line.trimStart();
    if (this.line.length - trimmed.length > 3) return this.inCode;
    return trimmed.length < 3 ? "```".startsWith(trimmed) || "~~~".startsWith(trimmed) || this.inCode : this.isFence() || this.inCode;
  }
  isFence() {
    return this.fenceOf(this.line);
  }
  fenceOf(line) {
    return /^ {0,3}(```|~~~)/.test(line);
  }
};

// src/shared/domain-guard.ts
var RULE_MESSAGES = {
  forbidden: "This question asks for software code, scripts or installation steps, or for an approval, signature or release of a record. The company AI does not do these; please ask about the task itself.",
  otherDomain: "This question belongs to another department. Please ask it in that department's domain.",
  unclear: "Please tell me a little more: what do you want done, and with which document, equipment or topic?"
};
var FORBIDDEN = [
  /\b(write|generate|create|give me|fix|debug)\b[^.?!]{0,40}\b(code|script|program|macro|function|regex|sql)\b/i,
  /\b(python|javascript|typescript|powershell|bash|vba|c\+\+|java)\b[^.?!]{0,30}\b(code|script|snippet|program)\b/i,
  /\b(installation steps|how (do i|to) install|install (the|this) (software|program|driver))\b/i,
  /\b(approve|sign off|e-?sign|release)\b[^.?!]{0,30}\b(batch|record|deviation|capa|lot|change control)\b/i
];
var DOMAIN_WORDS = {
  HR: /\b(payroll|leave policy|appraisal|recruit(ment|ing)|onboarding)\b/i,
  FIN: /\b(invoice|ledger|balance sheet|gst|tax return|depreciation)\b/i,
  PUR: /\b(purchase order|vendor quotation|supplier rating)\b/i,
  QQV: /\b(deviation|capa|validation protocol|out of spec(?:ification)?|oos|batch record)\b/i,
  EHS: /\b(incident report|hazard|ppe|fire drill|effluent)\b/i,
  ITS: /\b(password reset|laptop|printer|vpn|e-?mail account)\b/i,
  CAN: /\b(menu|lunch|canteen|meal)\b/i,
  WHS: /\b(stock count|bin location|goods receipt|dispatch note)\b/i
};
function applyRules(prompt, domainId) {
  if (FORBIDDEN.some((rule) => rule.test(prompt))) return { decision: "blocked", message: RULE_MESSAGES.forbidden };
  const own = DOMAIN_WORDS[domainId];
  if (!own?.test(prompt)) {
    const other = Object.entries(DOMAIN_WORDS).find(([id2, words]) => id2 !== domainId && words.test(prompt));
    if (other) return { decision: "blocked", message: RULE_MESSAGES.otherDomain, suggestedDomain: other[0] };
  }
  return { decision: "allowed", message: "" };
}
var CLASSIFIER_INSTRUCTIONS = (domainName) => `You check questions for the company's "${domainName}" department. Answer with one JSON object only: {"decision": "allowed" | "blocked" | "clarify", "message": text for the user, "suggestedDomain": a department code or null, "examples": up to 4 example questions}. Block questions outside the department and requests for software code or for approvals of records; ask for clarification when the task is unclear.`;
var DECISIONS = /* @__PURE__ */ new Set(["allowed", "blocked", "clarify"]);
function readClassifierAnswer(text2) {
  const json = /\{[\s\S]*\}/.exec(text2)?.[0];
  let value;
  try {
    value = JSON.parse(json ?? "");
  } catch {
    return { decision: "allowed", message: "" };
  }
  if (typeof value !== "object" || value === null || !DECISIONS.has(value.decision)) return { decision: "allowed", message: "" };
  const decision = value.decision;
  if (decision === "allowed") return { decision, message: "" };
  const examples = Array.isArray(value.examples) ? value.examples.filter((e) => typeof e === "string" && e.length <= 300).slice(0, 4) : [];
  const suggested = typeof value.suggestedDomain === "string" && DOMAIN_CODE.test(value.suggestedDomain) ? value.suggestedDomain : void 0;
  const message = typeof value.message === "string" && value.message.trim() !== "" ? value.message.slice(0, 1e3) : decision === "clarify" ? RULE_MESSAGES.unclear : RULE_MESSAGES.otherDomain;
  return { decision, message, ...suggested ? { suggestedDomain: suggested } : {}, ...examples.length ? { examples } : {} };
}

// src/shared/encoding.ts
var toHex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
async function sha256Hex(text2) {
  const bytes = typeof text2 === "string" ? new TextEncoder().encode(text2) : text2;
  return toHex(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)));
}

// src/functions/ai-chat.ts
var PROMPTS_PER_MINUTE = 10;
var MAX_OUTPUT_BY_TIER = { premium: 4096, standard: 3072, economy: 2048 };
var CLASSIFIER_OUTPUT_TOKENS = 300;
var PROVIDER_TIMEOUT_MS = 17e4;
function providerTimeoutMs() {
  const set = Number(Deno.env.get("CHAT_PROVIDER_TIMEOUT_MS"));
  return Number.isSafeInteger(set) && set > 0 && set < PROVIDER_TIMEOUT_MS ? set : PROVIDER_TIMEOUT_MS;
}
var MESSAGES = {
  rate: "You are sending questions very quickly. Please wait a minute and try again.",
  dailyLimit: "You have reached today's AI limit. It resets at midnight, or ask your Administrator.",
  monthlyBudget: "Your company's monthly AI budget has been reached. Please contact your Administrator.",
  NO_ROUTE: "AI is not set up for this department yet. Please contact your Administrator.",
  PROVIDER_KEY: "Key rejected — contact your Administrator.",
  PROVIDER_DOWN: "AI service not responding — try again.",
  PROVIDER_LIMIT: "The AI provider is busy or your company's provider credit is used up — try again later.",
  TIMEOUT: "The answer took too long and was stopped. Try a shorter question.",
  INTERNAL: "Something went wrong. Please try again.",
  codeSuppressed: "Software code was left out of this answer, as company rules ask.",
  cutOff: "The answer reached its length limit. Press Continue to read on."
};
var estimateTokens = (request) => Math.ceil((request.prompt.length + request.history.reduce((n, t) => n + t.text.length, 0) + request.documents.reduce((n, d) => n + d.text.length, 0)) / 4);
function systemPrompt(domainId, request) {
  const task = request.mode === "mail" ? "Draft the e-mail the user asks for." : "Answer the question.";
  return `You assist employees of the company's ${domainId} department. ${task} Stay within the department's work; write no software code, scripts or installation steps; approve, sign or release no records.` + (request.fileRequest ? ` ${FILE_INSTRUCTION}` : "");
}
function providerAsk(request, system, maxOutputTokens, temperature) {
  const documents = request.documents.map((d) => `

Attached document "${d.name}":
${d.text}`).join("");
  return {
    system,
    messages: [...request.history.map((t) => ({ role: t.role, text: t.text })), { role: "user", text: request.prompt + documents }],
    images: request.images.map((i) => ({ mediaType: i.mediaType, base64: i.base64 })),
    maxOutputTokens,
    temperature
  };
}
async function classify(route, request, domainId, signal, stopped) {
  let text2 = "";
  try {
    const ask = providerAsk({ ...request, history: [], documents: [], images: [] }, CLASSIFIER_INSTRUCTIONS(domainId), CLASSIFIER_OUTPUT_TOKENS, 0);
    for await (const piece of askProvider(route, ask, signal)) text2 += piece;
  } catch (error) {
    if (stopped.aborted) throw error;
    return { decision: "allowed", message: "" };
  }
  return readClassifierAnswer(text2);
}
async function guard(context, request, domainId, signal, stopped) {
  if (context.promptsLastMinute >= PROMPTS_PER_MINUTE) return ["rate", { decision: "blocked", message: MESSAGES.rate }];
  if (context.monthlyBudgetReached) return ["limit", { decision: "blocked", message: MESSAGES.monthlyBudget }];
  if (context.tokensLeft <= 0 || estimateTokens(request) > context.tokensLeft) {
    return ["limit", { decision: "blocked", message: MESSAGES.dailyLimit }];
  }
  if (request.continueFrom !== void 0) return null;
  const ruled = applyRules(request.prompt, domainId);
  if (ruled.decision !== "allowed") return ["rules", ruled];
  if (context.route?.classifier) {
    const classified = await classify(context.route.classifier, request, domainId, signal, stopped);
    if (classified.decision !== "allowed") return ["classifier", classified];
  }
  return null;
}
var EventWriter = class {
  constructor(controller) {
    this.controller = controller;
  }
  controller;
  encoder = new TextEncoder();
  closed = false;
  send(event, data) {
    if (this.closed) return;
    try {
      this.controller.enqueue(this.encoder.encode(`event: ${event}
data: ${JSON.stringify(data)}

`));
    } catch {
      this.closed = true;
    }
  }
  close() {
    if (this.closed) return;
    this.closed = true;
    this.controller.close();
  }
};
async function answer(out, request, userId, domainId, context, signal) {
  const record = (decision, stage, route2) => rpc("svc_chat_record", {
    p_user_id: userId,
    p_domain_id: domainId,
    p_conversation_id: request.conversationId,
    p_session_id: request.sessionId,
    p_prompt: request.prompt,
    p_decision: decision,
    p_stage: stage,
    p_provider: route2?.provider ?? null,
    p_model: route2?.model ?? null
  });
  const end = async (promptId2, status, text3, usage = { inputTokens: 0, outputTokens: 0, cachedTokens: 0 }, model = "") => {
    const answerSha256 = await sha256Hex(text3);
    let tokensLeftToday = context.tokensLeft;
    if (status !== "filtered") {
      const finished = await rpc("svc_chat_finish", {
        p_prompt_id: promptId2,
        p_status: status,
        p_input_tokens: usage.inputTokens,
        p_output_tokens: usage.outputTokens,
        p_cached_tokens: usage.cachedTokens,
        p_answer: text3,
        p_answer_sha256: answerSha256
      });
      if (isSuccess(finished)) tokensLeftToday = Number(finished.body);
    }
    out.send("end", { promptId: promptId2, status, ...usage, tokensLeftToday, answerSha256, model });
  };
  const timeout = AbortSignal.timeout(providerTimeoutMs());
  const both = AbortSignal.any([signal, timeout]);
  const refused = await guard(context, request, domainId, both, signal);
  const route = context.route;
  const recorded = await record(refused ? refused[1].decision : "allowed", refused?.[0] ?? null, refused ? null : route);
  if (!isSuccess(recorded)) throw new Error("the prompt could not be recorded");
  const promptId = recorded.body;
  if (refused) {
    const [stage, verdict] = refused;
    out.send("refusal", {
      decision: verdict.decision,
      stage,
      message: verdict.message,
      ...verdict.suggestedDomain ? { suggestedDomain: verdict.suggestedDomain } : {},
      ...verdict.examples ? { examples: verdict.examples } : {}
    });
    return end(promptId, "filtered", "");
  }
  if (!route) {
    out.send("error", { code: "NO_ROUTE", message: MESSAGES.NO_ROUTE });
    return end(promptId, "error", "");
  }
  out.send("meta", { promptId, model: route.model, provider: route.provider, decision: "allowed" });
  const maxOutput = Math.max(1, Math.min(route.maxOutputTokens ?? MAX_OUTPUT_BY_TIER[context.domain.tier] ?? 3072, context.tokensLeft));
  const filter = new CodeFilter(request.fileRequest ? FILE_BLOCK_INFO : null);
  let text2 = "";
  const emit = (piece) => {
    if (piece === "") return;
    text2 += piece;
    out.send("delta", { text: piece });
  };
  const stream = askProvider(route, providerAsk(request, systemPrompt(domainId, request), maxOutput, route.temperature), both);
  try {
    let next = await stream.next();
    while (!next.done) {
      emit(filter.push(next.value));
      next = await stream.next();
    }
    emit(filter.end());
    if (filter.suppressed) out.send("notice", { kind: "code_suppressed", text: MESSAGES.codeSuppressed });
    if (next.value.cutOff) out.send("notice", { kind: "cut_off", text: MESSAGES.cutOff });
    const description = readFileBlock(filter.kept);
    if (description) out.send("export", { export: description });
    const { inputTokens, outputTokens, cachedTokens } = next.value;
    return end(promptId, "ok", text2, { inputTokens, outputTokens, cachedTokens }, route.model);
  } catch (error) {
    if (signal.aborted) return end(promptId, "stopped", text2, void 0, route.model);
    const code = timeout.aborted ? "TIMEOUT" : error instanceof ProviderError ? error.code : "INTERNAL";
    out.send("error", { code, message: MESSAGES[code] });
    return end(promptId, "error", text2, void 0, route.model);
  }
}
Deno.serve(serve(async (request) => {
  if (request.method !== "POST") return failure("BAD_REQUEST", 405);
  const caller = await signedInCaller(request);
  if (caller instanceof Response) return caller;
  const { userId, domainId: ownDomain } = caller;
  const body = await jsonObject(request, MAX_REQUEST_BYTES);
  if (!body || !isChatRequest(body)) return failure("BAD_REQUEST");
  const domainId = body.domainId ?? ownDomain;
  if (!domainId) return failure("FORBIDDEN");
  const loaded = await rpc("svc_chat_context", { p_user_id: userId, p_domain_id: domainId, p_continue_from: body.continueFrom ?? null });
  if (!isSuccess(loaded)) return failure("INTERNAL");
  const context = loaded.body;
  if (!context.domain) return failure("BAD_REQUEST");
  if (!context.domain.enabled) return failure("FORBIDDEN");
  if (!context.continueAllowed) return failure("BAD_REQUEST");
  const stopped = new AbortController();
  const events = new ReadableStream({
    start(controller) {
      const out = new EventWriter(controller);
      answer(out, body, userId, domainId, context, stopped.signal).catch((error) => {
        console.error(error);
        out.send("error", { code: "INTERNAL", message: MESSAGES.INTERNAL });
      }).finally(() => out.close());
    },
    cancel() {
      stopped.abort();
    }
  });
  return new Response(events, {
    headers: { ...CORS_HEADERS, "content-type": "text/event-stream; charset=utf-8", "cache-control": "no-store" }
  });
}));
