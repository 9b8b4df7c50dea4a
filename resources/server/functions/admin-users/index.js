// Built from resources/server/src by `npm run bundle` in devserver/; edit the sources, not this file.

// src/shared/accounts.ts
var USERNAME = /^[a-z0-9][a-z0-9._-]{2,31}$/;
var authEmail = (username) => `${username}@users.corvaneai.invalid`;
var isPassword = (value) => typeof value === "string" && [...value].length >= 10 && new TextEncoder().encode(value).length <= 72 && /[A-Za-z]/.test(value) && /[0-9]/.test(value);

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
var authAdmin = (method, path, body) => call(`/auth/v1/admin/${path}`, { method, key: secretKey(), body });
var isSuccess = (answer) => answer.status >= 200 && answer.status < 300;
var broadcast = (topic, event, payload) => call("/realtime/v1/api/broadcast", { method: "POST", key: secretKey(), body: { messages: [{ topic, event, payload, private: true }] } });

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
var numberOrNull = (value) => value === null || value === void 0 ? null : typeof value === "number" && Number.isFinite(value) ? value : void 0;
var integerOrNull = (value) => {
  const n = numberOrNull(value);
  return n === null || n !== void 0 && Number.isSafeInteger(n) ? n : void 0;
};
var UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
var uuid = (value) => typeof value === "string" && UUID.test(value) ? value : void 0;
var allRead = (...values) => values.every((value) => value !== void 0);

// src/shared/encoding.ts
function toBase64Url(bytes) {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

// src/shared/passwords.ts
async function platformPassword(userId, password) {
  const answer = await rpc("svc_platform_password", { p_user_id: userId, p_password: password });
  return isSuccess(answer) && typeof answer.body === "string" ? answer.body : null;
}

// src/functions/admin-users.ts
var displayName = (value) => {
  const name = text(value)?.trim();
  return name !== void 0 && name.length >= 1 && [...name].length <= 80 ? name : void 0;
};
function changedFields(body) {
  const fields = {};
  if ("displayName" in body) fields.displayName = displayName(body.displayName);
  if ("role" in body) fields.role = text(body.role);
  if ("domainId" in body) fields.domainId = optionalText(body.domainId);
  if ("dailyTokenLimit" in body) fields.dailyTokenLimit = integerOrNull(body.dailyTokenLimit);
  return Object.keys(fields).length > 0 && allRead(...Object.values(fields)) ? fields : void 0;
}
async function setAuthPassword(userId, password) {
  const derived = await platformPassword(userId, password);
  return derived !== null && isSuccess(await authAdmin("PUT", `users/${userId}`, { password: derived }));
}
async function create({ token, body }) {
  const name = displayName(body.displayName);
  const domainId = optionalText(body.domainId);
  const limit = integerOrNull(body.dailyTokenLimit);
  const valid = typeof body.username === "string" && USERNAME.test(body.username) && allRead(name, domainId, limit) && isPassword(body.password) && isPassword(body.level2Password) && body.password !== body.level2Password && typeof body.role === "string";
  if (!valid) return failure("BAD_REQUEST");
  const caller = await asCaller(token, "admin_caller", {});
  if (!caller.ok) return caller.response;
  const created = await authAdmin("POST", "users", {
    email: authEmail(body.username),
    password: `${toBase64Url(crypto.getRandomValues(new Uint8Array(32)))}0a`,
    email_confirm: true
  });
  if (!isSuccess(created)) return failure(created.status === 422 ? "BAD_REQUEST" : "INTERNAL");
  const userId = created.body.id;
  if (!await setAuthPassword(userId, body.password)) {
    await authAdmin("DELETE", `users/${userId}`);
    return failure("INTERNAL");
  }
  const saved = await asCaller(token, "admin_create_user", {
    p_user_id: userId,
    p_username: body.username,
    p_display_name: name,
    p_role: body.role,
    p_domain_id: domainId,
    p_daily_token_limit: limit,
    p_level2_password: body.level2Password
  });
  if (saved.ok) return success({ userId });
  await authAdmin("DELETE", `users/${userId}`);
  return saved.response;
}
async function update({ token, action, body }) {
  const userId = uuid(body.userId);
  const fields = changedFields(body);
  if (!userId || !fields) return failure("BAD_REQUEST");
  return answerFrom(token, "admin_update_user", { p_action: action, p_user_id: userId, p_fields: fields });
}
async function setPassword({ token, action, body }) {
  const userId = uuid(body.userId);
  if (!userId || !isPassword(body.password) || typeof body.reason !== "string") return failure("BAD_REQUEST");
  const args = { p_user_id: userId, p_password: body.password, p_reason: body.reason };
  if (action === "setLevel2") return answerFrom(token, "admin_set_level2", args);
  const checked = await asCaller(token, "admin_set_password", args);
  if (!checked.ok) return checked.response;
  return await setAuthPassword(userId, body.password) ? success({}) : failure("INTERNAL");
}
async function access({ token, action, body }) {
  const userId = uuid(body.userId);
  const reason = optionalText(body.reason);
  if (!userId || reason === void 0) return failure("BAD_REQUEST");
  const changed = await asCaller(token, "admin_set_access", { p_action: action, p_user_id: userId, p_reason: reason });
  if (!changed.ok) return changed.response;
  if (action === "disable" || action === "forceLogout") await broadcast(`user:${userId}`, "force_logout", { reason }).catch(() => void 0);
  return success({});
}
async function recoveryCodes({ token, body }) {
  const reason = optionalText(body.reason);
  const level2 = optionalText(body.level2Password);
  if (reason === void 0 || level2 === void 0) return failure("BAD_REQUEST");
  return answerFrom(
    token,
    "admin_generate_recovery_codes",
    { p_reason: reason, p_level2_password: level2 },
    (answer) => answer
  );
}
Deno.serve(serve(adminFunction({
  list: ({ token }) => answerFrom(token, "admin_list_users", {}, (users) => ({ users })),
  create,
  rename: update,
  update,
  setPassword,
  setLevel2: setPassword,
  unlock: access,
  enable: access,
  disable: access,
  forceLogout: access,
  generateRecoveryCodes: recoveryCodes,
  recoveryStatus: ({ token }) => answerFrom(token, "admin_recovery_status", {}, (status) => status)
})));
