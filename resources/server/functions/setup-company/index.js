// Built from resources/server/src by `npm run bundle` in devserver/; edit the sources, not this file.

// src/shared/accounts.ts
var USERNAME = /^[a-z0-9][a-z0-9._-]{2,31}$/;
var authEmail = (username) => `${username}@users.corvaneai.invalid`;
var isPassword = (value) => typeof value === "string" && [...value].length >= 10 && new TextEncoder().encode(value).length <= 72 && /[A-Za-z]/.test(value) && /[0-9]/.test(value);

// src/shared/encoding.ts
function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/") + "=".repeat((4 - text.length % 4) % 4));
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return toBase64Url(bytes) === text ? bytes : null;
}
function toBase64Url(bytes) {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}
var toHex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
async function sha256Hex(text) {
  const bytes = typeof text === "string" ? new TextEncoder().encode(text) : text;
  return toHex(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)));
}

// src/shared/device.ts
var TIMESTAMP_WINDOW_SECONDS = 300;
var DEVICE_ID = /^[0-9a-f]{32}$/;
var isBytes = (value, length) => typeof value === "string" && fromBase64Url(value)?.length === length;
var isTimestamp = (value) => typeof value === "number" && Number.isSafeInteger(value) && value >= 0;
var isFresh = (ts) => Math.abs(Math.floor(Date.now() / 1e3) - ts) <= TIMESTAMP_WINDOW_SECONDS;
var isLine = (value, max) => typeof value === "string" && value.length >= 1 && [...value].length <= max && !/[\r\n]/.test(value);
async function verifySignature(publicKey, signature, message) {
  const keyBytes = fromBase64Url(publicKey);
  const signatureBytes = fromBase64Url(signature);
  if (keyBytes?.length !== 32 || signatureBytes?.length !== 64) return false;
  const key2 = await crypto.subtle.importKey("raw", keyBytes, { name: "Ed25519" }, false, ["verify"]);
  return crypto.subtle.verify({ name: "Ed25519" }, key2, signatureBytes, new TextEncoder().encode(message));
}
function readRegistration(value) {
  if (typeof value !== "object" || value === null) return null;
  const r = value;
  const valid = typeof r.deviceId === "string" && DEVICE_ID.test(r.deviceId) && isBytes(r.devicePublicKey, 32) && isLine(r.deviceName, 120) && isLine(r.appVersion, 32) && isLine(r.osVersion, 128) && isTimestamp(r.ts) && isBytes(r.nonce, 16) && isBytes(r.proof, 32) && isBytes(r.signature, 64);
  return valid ? r : null;
}
var registrationMessage = (r) => ["CVA-DEVREG-1", r.deviceId, r.devicePublicKey, r.ts, r.nonce, r.proof].join("\n");
async function isOwnRegistration(r) {
  const digest = await sha256Hex(fromBase64Url(r.devicePublicKey));
  return digest.slice(0, 32) === r.deviceId && verifySignature(r.devicePublicKey, r.signature, registrationMessage(r));
}
async function proofMatches(r, secret) {
  const secretBytes = fromBase64Url(secret);
  if (secretBytes?.length !== 32) return false;
  const key2 = await crypto.subtle.importKey("raw", secretBytes, { name: "HMAC", hash: "SHA-256" }, false, ["verify"]);
  return crypto.subtle.verify("HMAC", key2, fromBase64Url(r.proof), new TextEncoder().encode(`${r.deviceId}|${r.ts}`));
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

// src/functions/setup-company.ts
var SECRET_HEADER = "x-corvaneai-setup-secret";
async function createAdmin(body, secret, digest) {
  const device = readRegistration(body.device);
  const displayName = typeof body.displayName === "string" ? body.displayName.trim() : "";
  const valid = typeof body.username === "string" && USERNAME.test(body.username) && displayName.length >= 1 && [...displayName].length <= 80 && isPassword(body.password) && isPassword(body.level2Password) && body.password !== body.level2Password;
  if (!valid || !device) return failure("BAD_REQUEST");
  if (!isFresh(device.ts)) return failure("REQUEST_EXPIRED");
  if (!await isOwnRegistration(device)) return failure("DEVICE_NOT_VERIFIED");
  if (!await proofMatches(device, secret)) return failure("FORBIDDEN");
  const claimed = await rpc("svc_claim_nonce", { p_device_id: device.deviceId, p_nonce: device.nonce });
  if (!isSuccess(claimed)) return failure("INTERNAL");
  if (claimed.body !== true) return failure("REQUEST_REPLAYED");
  const created = await authAdmin("POST", "users", {
    email: authEmail(body.username),
    password: `${toBase64Url(crypto.getRandomValues(new Uint8Array(32)))}0a`,
    email_confirm: true
  });
  if (!isSuccess(created)) return failure(created.status === 422 ? "BAD_REQUEST" : "INTERNAL");
  const userId = created.body.id;
  const password = await platformPassword(userId, body.password);
  const passwordSet = password !== null && isSuccess(await authAdmin("PUT", `users/${userId}`, { password }));
  const saved = passwordSet && await rpc("svc_create_first_admin", {
    p_secret_sha256: digest,
    p_user_id: userId,
    p_username: body.username,
    p_display_name: displayName,
    p_level2_password: body.level2Password,
    p_device: device
  });
  if (saved && isSuccess(saved)) return success({ userId });
  await authAdmin("DELETE", `users/${userId}`);
  return saved && saved.body?.code === "22023" ? failure("SETUP_DONE") : failure("INTERNAL");
}
Deno.serve(serve(async (request) => {
  if (request.method !== "POST") return failure("BAD_REQUEST", 405);
  const secret = request.headers.get(SECRET_HEADER) ?? "";
  if (secret === "") return failure("FORBIDDEN");
  const digest = await sha256Hex(secret);
  const state = await rpc("svc_setup_state", { p_secret_sha256: digest });
  if (!isSuccess(state)) return failure("INTERNAL");
  const { secretOk, done, serverVersion } = state.body;
  if (!secretOk) return failure("FORBIDDEN");
  const body = await jsonObject(request);
  if (!body) return failure("BAD_REQUEST");
  if (done) return failure("SETUP_DONE");
  if (body.action === "status") return success({ publishableKey: publishableKey(), serverVersion });
  if (body.action === "createAdmin") return createAdmin(body, secret, digest);
  return failure("BAD_REQUEST");
}));
