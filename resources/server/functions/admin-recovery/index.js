// Built from resources/server/src by `npm run bundle` in devserver/; edit the sources, not this file.

// src/shared/accounts.ts
var isPassword = (value) => typeof value === "string" && [...value].length >= 10 && new TextEncoder().encode(value).length <= 72 && /[A-Za-z]/.test(value) && /[0-9]/.test(value);

// src/shared/device.ts
var isLine = (value, max) => typeof value === "string" && value.length >= 1 && [...value].length <= max && !/[\r\n]/.test(value);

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
  const text = await request.text();
  if (new TextEncoder().encode(text).length > maxBytes) return null;
  try {
    const value = JSON.parse(text);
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
  const text = await response.text();
  let body = null;
  try {
    body = text === "" ? null : JSON.parse(text);
  } catch {
    body = text;
  }
  return { status: response.status, body };
}
var rpc = (name, args) => call(`/rest/v1/rpc/${name}`, { method: "POST", key: secretKey(), body: args });
var authAdmin = (method, path, body) => call(`/auth/v1/admin/${path}`, { method, key: secretKey(), body });
var isSuccess = (answer) => answer.status >= 200 && answer.status < 300;

// src/shared/passwords.ts
async function platformPassword(userId, password) {
  const answer = await rpc("svc_platform_password", { p_user_id: userId, p_password: password });
  return isSuccess(answer) && typeof answer.body === "string" ? answer.body : null;
}

// src/functions/admin-recovery.ts
Deno.serve(serve(async (request) => {
  if (request.method !== "POST") return failure("BAD_REQUEST", 405);
  const body = await jsonObject(request);
  const username = typeof body?.username === "string" ? body.username.trim() : null;
  const code = typeof body?.code === "string" ? body.code.trim() : null;
  const newPassword = body?.newPassword;
  if (!isLine(username, 64) || !isLine(code, 64) || !isPassword(newPassword)) return failure("BAD_REQUEST");
  const taken = await rpc("svc_take_recovery_code", { p_username: username, p_code: code, p_new_password: newPassword });
  if (!isSuccess(taken)) return failure("INTERNAL");
  const { status, userId, codesLeft } = taken.body;
  if (status === "invalid") return failure("INVALID_CREDENTIALS");
  if (status === "limited") return failure("RATE_LIMITED");
  if (status === "reused") return failure("PASSWORD_REUSED");
  const password = await platformPassword(userId, newPassword);
  if (!password || !isSuccess(await authAdmin("PUT", `users/${userId}`, { password }))) return failure("INTERNAL");
  const user = await authAdmin("GET", `users/${userId}`);
  if (!isSuccess(user)) return failure("INTERNAL");
  for (const factor of user.body.factors ?? []) {
    if (!isSuccess(await authAdmin("DELETE", `users/${userId}/factors/${factor.id}`))) return failure("INTERNAL");
  }
  return success({ codesLeft });
}));
