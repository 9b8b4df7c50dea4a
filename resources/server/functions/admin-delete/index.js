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
  return async (request2) => {
    if (request2.method === "OPTIONS") return new Response(null, { status: 204, headers: CORS });
    try {
      return await handler(request2);
    } catch (error) {
      console.error(error);
      return failure("INTERNAL");
    }
  };
}
async function jsonObject(request2, maxBytes = MAX_BODY_BYTES) {
  const text2 = await request2.text();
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
function adminFunction(actions) {
  return async (request2) => {
    if (request2.method !== "POST") return failure("BAD_REQUEST", 405);
    const token = BEARER.exec(request2.headers.get("authorization") ?? "")?.[1];
    if (!token) return failure("BAD_SIGNATURE");
    const body = await jsonObject(request2);
    const action = typeof body?.action === "string" ? body.action : "";
    const handler = Object.hasOwn(actions, action) ? actions[action] : void 0;
    if (!body || !handler) return failure("BAD_REQUEST");
    return handler({ token, action, body });
  };
}
var text = (value) => typeof value === "string" ? value : void 0;
var object = (value) => typeof value === "object" && value !== null && !Array.isArray(value) ? value : void 0;

// src/functions/admin-delete.ts
var request = (body) => ({ p_table: text(body.table), p_filter: object(body.filter) });
async function preview({ token, body }) {
  const args = request(body);
  if (!args.p_table || !args.p_filter) return failure("BAD_REQUEST");
  const counted = await asCaller(token, "admin_delete_records", { p_mode: "preview", ...args, p_reason: null, p_password: null });
  if (!counted.ok) return counted.response;
  const { matching, held } = counted.body;
  return success({ matching, held });
}
async function removeFiles(paths) {
  if (paths.length === 0) return { filesRemoved: 0, filesFailed: 0 };
  const removed = await storage("DELETE", "object/uploads", { prefixes: paths });
  const count = isSuccess(removed) && Array.isArray(removed.body) ? removed.body.length : 0;
  return { filesRemoved: count, filesFailed: paths.length - count };
}
async function remove({ token, body }) {
  const args = request(body);
  if (!args.p_table || !args.p_filter || typeof body.reason !== "string" || typeof body.password !== "string") return failure("BAD_REQUEST");
  const deleted = await asCaller(token, "admin_delete_records", { p_mode: "delete", ...args, p_reason: body.reason, p_password: body.password });
  if (!deleted.ok) return deleted.response;
  const result = deleted.body;
  return success({ deleted: result.deleted, held: result.held, related: result.related, ...await removeFiles(result.paths) });
}
Deno.serve(serve(adminFunction({ preview, delete: remove })));
