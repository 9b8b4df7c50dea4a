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
var rpcAsUser = (token, name, args) => call(`/rest/v1/rpc/${name}`, { method: "POST", key: publishableKey(), token, body: args });
var isSuccess = (answer) => answer.status >= 200 && answer.status < 300;
var broadcast = (topic, event, payload) => call("/realtime/v1/api/broadcast", { method: "POST", key: secretKey(), body: { messages: [{ topic, event, payload, private: true }] } });
var storage = (method, path, body) => call(`/storage/v1/${path}`, { method, key: secretKey(), body });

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
var object = (value) => typeof value === "object" && value !== null && !Array.isArray(value) ? value : void 0;
var flag = (value) => typeof value === "boolean" ? value : void 0;
var numberOrNull = (value) => value === null || value === void 0 ? null : typeof value === "number" && Number.isFinite(value) ? value : void 0;
var integerOrNull = (value) => {
  const n = numberOrNull(value);
  return n === null || n !== void 0 && Number.isSafeInteger(n) ? n : void 0;
};
var UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
var uuid = (value) => typeof value === "string" && UUID.test(value) ? value : void 0;
var allRead = (...values) => values.every((value) => value !== void 0);

// src/functions/admin-settings.ts
var record = (answer) => answer;
async function domainEnabled({ token, body }) {
  const domainId = text(body.domainId);
  const enabled = flag(body.enabled);
  const reason = optionalText(body.reason);
  if (!allRead(domainId, enabled, reason)) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_set_domain_enabled", { p_domain_id: domainId, p_enabled: enabled, p_reason: reason });
}
async function route({ token, body }) {
  const args = {
    p_scope: text(body.scope),
    p_scope_id: optionalText(body.scopeId),
    p_provider_id: uuid(body.providerId),
    p_model: text(body.model),
    p_classifier_provider_id: body.classifierProviderId === null || body.classifierProviderId === void 0 ? null : uuid(body.classifierProviderId),
    p_classifier_model: optionalText(body.classifierModel),
    p_max_output_tokens: integerOrNull(body.maxOutputTokens),
    p_temperature: numberOrNull(body.temperature)
  };
  if (!allRead(...Object.values(args))) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_set_route", args, record);
}
async function budget({ token, body }) {
  const pcts = Array.isArray(body.alertPcts) && body.alertPcts.every((p) => Number.isSafeInteger(p)) ? body.alertPcts : void 0;
  const args = {
    p_scope: text(body.scope),
    p_scope_id: optionalText(body.scopeId),
    p_daily_tokens: integerOrNull(body.dailyTokens),
    p_user_daily_tokens: integerOrNull(body.userDailyTokens),
    p_monthly_cost_limit: numberOrNull(body.monthlyCostLimit),
    p_currency: text(body.currency),
    p_alert_pcts: pcts,
    p_limit_action: text(body.limitAction)
  };
  if (!allRead(...Object.values(args))) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_set_budget", args, record);
}
async function price({ token, body }) {
  const args = {
    p_id: body.id === void 0 || body.id === null ? null : uuid(body.id),
    p_provider: text(body.provider),
    p_model_id: optionalText(body.modelId),
    p_display_name: text(body.displayName),
    p_tier: text(body.tier),
    p_classifier: flag(body.classifier),
    p_input: numberOrNull(body.inputPerMtok),
    p_cached_input: numberOrNull(body.cachedInputPerMtok),
    p_output: numberOrNull(body.outputPerMtok)
  };
  if (!allRead(...Object.values(args))) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_set_price", args, record);
}
function deletion(procedure, idField, argument) {
  return async ({ token, body }) => {
    const id = uuid(body[idField]);
    if (!id || typeof body.reason !== "string") return failure("BAD_REQUEST");
    return answerFrom(token, procedure, { [argument]: id, p_reason: body.reason });
  };
}
async function usdInrRate({ token, body }) {
  if (typeof body.rate !== "number" || !Number.isFinite(body.rate)) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_set_usd_inr_rate", { p_rate: body.rate });
}
var texts = (value) => Array.isArray(value) && value.every((v) => typeof v === "string") ? value : void 0;
async function security({ token, body }) {
  const args = {
    p_lockout_threshold: integerOrNull(body.lockoutThreshold),
    p_idle_timeout_min: integerOrNull(body.idleTimeoutMin),
    p_session_max_hours: integerOrNull(body.sessionMaxHours),
    p_allow_copy: flag(body.allowCopy),
    p_upload_max_mb: integerOrNull(body.uploadMaxMb),
    p_allowed_types: texts(body.allowedTypes),
    p_admin_approved_pcs_only: flag(body.adminApprovedPcsOnly),
    p_reason: optionalText(body.reason)
  };
  if (!allRead(...Object.values(args))) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_set_security", args);
}
async function adminPc({ token, body }) {
  const args = { p_device_id: text(body.deviceId), p_allowed: flag(body.allowed), p_reason: optionalText(body.reason) };
  if (!allRead(...Object.values(args))) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_set_admin_pc", args);
}
async function retention({ token, body }) {
  const args = { p_log_days: integerOrNull(body.logRetentionDays), p_answer_days: integerOrNull(body.answerRetentionDays), p_reason: text(body.reason) };
  if (!allRead(...Object.values(args))) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_set_retention", args);
}
async function addHold({ token, body }) {
  const args = { p_filter: object(body.filter), p_reason: text(body.reason) };
  if (!allRead(...Object.values(args))) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_add_legal_hold", args, record);
}
async function releaseHold({ token, body }) {
  const args = { p_hold_id: uuid(body.holdId), p_reason: text(body.reason) };
  if (!allRead(...Object.values(args))) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_release_legal_hold", args);
}
async function notificationRule({ token, body }) {
  const args = { p_type: text(body.type), p_enabled: flag(body.enabled) };
  if (!allRead(...Object.values(args))) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_set_notification_rule", args);
}
async function addNotice({ token, body }) {
  const expires = optionalText(body.expiresAt);
  const args = {
    p_title: text(body.title),
    p_body: text(body.body),
    p_domain_id: optionalText(body.domainId),
    p_expires_at: expires === null || expires !== void 0 && !Number.isNaN(Date.parse(expires)) ? expires : void 0
  };
  if (!allRead(...Object.values(args))) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_add_notice", args, () => ({}));
}
async function endNotice({ token, body }) {
  const args = { p_notice_id: uuid(body.noticeId), p_reason: optionalText(body.reason) };
  if (!allRead(...Object.values(args))) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_end_notice", args);
}
async function prepareLogo({ token }) {
  const prepared = await asCaller(token, "admin_prepare_logo", {});
  if (!prepared.ok) return prepared.response;
  const { logoVersion, backendUrl } = prepared.body;
  const path = `logo-v${logoVersion}.png`;
  const signed = await storage("POST", `object/upload/sign/branding/${path}`, {});
  const answer = signed.body;
  if (!isSuccess(signed) || typeof answer?.url !== "string" || typeof answer.token !== "string") return failure("INTERNAL");
  return success({ logoVersion, path, signedUploadUrl: `${backendUrl ?? ""}/storage/v1${answer.url}`, signedUploadToken: answer.token });
}
var announceBranding = () => broadcast("tenant:branding", "branding_changed", {});
async function applyBranding({ token, body }) {
  const args = { p_app_display_name: text(body.appDisplayName), p_company_name: text(body.companyName), p_logo_version: integerOrNull(body.logoVersion) };
  if (!allRead(...Object.values(args)) || args.p_logo_version === null) return failure("BAD_REQUEST");
  const applied = await asCaller(token, "admin_apply_branding", args);
  if (!applied.ok) return applied.response;
  await announceBranding();
  return success(record(applied.body));
}
async function revertBranding({ token, body }) {
  if (typeof body.reason !== "string") return failure("BAD_REQUEST");
  const reverted = await asCaller(token, "admin_revert_branding", { p_reason: body.reason });
  if (!reverted.ok) return reverted.response;
  await announceBranding();
  return success({});
}
async function approveVersion({ token, body }) {
  if (typeof body.version !== "string") return failure("BAD_REQUEST");
  return answerFrom(token, "admin_approve_version", { p_version: body.version });
}
Deno.serve(serve(adminFunction({
  setDomainEnabled: domainEnabled,
  setRoute: route,
  deleteRoute: deletion("admin_delete_route", "routeId", "p_route_id"),
  setBudget: budget,
  deleteBudget: deletion("admin_delete_budget", "budgetId", "p_budget_id"),
  setPrice: price,
  setUsdInrRate: usdInrRate,
  setRetention: retention,
  addLegalHold: addHold,
  releaseLegalHold: releaseHold,
  setSecurity: security,
  setAdminPc: adminPc,
  setNotificationRule: notificationRule,
  prepareLogoUpload: prepareLogo,
  applyBranding,
  revertBranding,
  addNotice,
  endNotice,
  approveVersion
})));
