// Built from resources/server/src by `npm run bundle` in devserver/; edit the sources, not this file.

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

// src/shared/accounts.ts
var authEmail = (username) => `${username}@users.corvaneai.invalid`;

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
var auth = (method, path, body, token) => call(`/auth/v1/${path}`, { method, key: publishableKey(), token, body });
var isSuccess = (answer) => answer.status >= 200 && answer.status < 300;

// src/shared/passwords.ts
async function platformPassword(userId, password) {
  const answer = await rpc("svc_platform_password", { p_user_id: userId, p_password: password });
  return isSuccess(answer) && typeof answer.body === "string" ? answer.body : null;
}

// src/functions/sign-in.ts
function readRequest(body) {
  if (!body) return null;
  const username = typeof body.username === "string" ? body.username.trim() : null;
  const valid = isLine(username, 64) && typeof body.password === "string" && body.password !== "" && body.password.length <= 256 && typeof body.deviceId === "string" && DEVICE_ID.test(body.deviceId) && isTimestamp(body.ts) && isBytes(body.nonce, 16) && isBytes(body.signature, 64) && isLine(body.deviceName, 120) && isLine(body.appVersion, 32) && isLine(body.osVersion, 128);
  return valid ? { ...body, username } : null;
}
var signedMessage = (r) => ["CVA-LOGIN-1", r.username.toLowerCase(), r.deviceId, r.ts, r.nonce].join("\n");
Deno.serve(serve(async (request) => {
  if (request.method !== "POST") return failure("BAD_REQUEST", 405);
  const r = readRequest(await jsonObject(request));
  if (!r) return failure("BAD_REQUEST");
  if (!isFresh(r.ts)) return failure("REQUEST_EXPIRED");
  const username = r.username.toLowerCase();
  const found = await rpc("svc_sign_in_context", { p_username: username, p_device_id: r.deviceId });
  if (!isSuccess(found)) return failure("INTERNAL");
  const { device, account, adminApprovedPcsOnly } = found.body;
  const record = async (event) => {
    const recorded = await rpc("svc_record_sign_in", {
      p_user_id: account?.userId ?? null,
      p_username: username,
      p_device_id: r.deviceId,
      p_event: event,
      p_device_name: r.deviceName,
      p_app_version: r.appVersion,
      p_os_version: r.osVersion
    });
    return isSuccess(recorded) && recorded.body.locked;
  };
  const refuse = async (code) => {
    await record("refused");
    return failure(code);
  };
  if (!device) return refuse("DEVICE_NOT_REGISTERED");
  if (device.released) return refuse("DEVICE_RELEASED");
  if (!await verifySignature(device.publicKey, r.signature, signedMessage(r))) return refuse("DEVICE_NOT_VERIFIED");
  const claimed = await rpc("svc_claim_nonce", { p_device_id: r.deviceId, p_nonce: r.nonce });
  if (!isSuccess(claimed)) return failure("INTERNAL");
  if (claimed.body !== true) return failure("REQUEST_REPLAYED");
  if (!account) {
    await record("login_failed");
    return failure("INVALID_CREDENTIALS");
  }
  if (account.locked) return refuse("ACCOUNT_LOCKED");
  const ticket = await rpc("svc_grant_sign_in_ticket", { p_user_id: account.userId });
  if (!isSuccess(ticket)) return failure("INTERNAL");
  const password = await platformPassword(account.userId, r.password);
  if (!password) return failure("INTERNAL");
  const granted = await auth("POST", "token?grant_type=password", { email: authEmail(account.username), password });
  if (granted.status === 400) return await record("login_failed") ? failure("ACCOUNT_LOCKED") : failure("INVALID_CREDENTIALS");
  if (granted.status === 403 && granted.body?.message === "ACCOUNT_DISABLED") {
    return refuse("ACCOUNT_DISABLED");
  }
  if (!isSuccess(granted)) return failure("INTERNAL");
  const session = granted.body;
  const administrator = account.role === "admin" || account.role === "backup_admin";
  if (administrator && adminApprovedPcsOnly && !device.adminAllowed) {
    await auth("POST", "logout?scope=local", void 0, session.access_token);
    return refuse("ADMIN_PC_NOT_APPROVED");
  }
  await record("login_ok");
  const enrolled = (session.user.factors ?? []).some((f) => f.factor_type === "totp" && f.status === "verified");
  return success({
    session: {
      access_token: session.access_token,
      refresh_token: session.refresh_token,
      expires_at: session.expires_at,
      expires_in: session.expires_in,
      token_type: session.token_type
    },
    profile: {
      id: account.userId,
      username: account.username,
      displayName: account.displayName,
      role: account.role,
      domainId: account.domainId
    },
    needsNotice: account.needsNotice,
    needsEula: account.needsEula,
    mfa: { enrolled, required: enrolled }
  });
}));
