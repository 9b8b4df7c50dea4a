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
var rpcAsUser = (token, name, args) => call(`/rest/v1/rpc/${name}`, { method: "POST", key: publishableKey(), token, body: args });
var isSuccess = (answer) => answer.status >= 200 && answer.status < 300;
var storage = (method, path, body) => call(`/storage/v1/${path}`, { method, key: secretKey(), body });
var readObject = (bucket, name) => fetch(`${baseUrl()}/storage/v1/object/${bucket}/${name.split("/").map(encodeURIComponent).join("/")}`, {
  headers: { apikey: secretKey(), authorization: `Bearer ${secretKey()}` }
});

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

// src/shared/encoding.ts
var toHex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
async function sha256Hex(text) {
  const bytes = typeof text === "string" ? new TextEncoder().encode(text) : text;
  return toHex(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)));
}

// src/shared/fingerprint-check.ts
import { createHash } from "node:crypto";
var running = /* @__PURE__ */ new Map();
async function hashStored(upload, check) {
  const response = await readObject("uploads", upload.path);
  if (response.status === 400 || response.status === 404) {
    await response.body?.cancel();
    return "damaged";
  }
  if (!response.ok || !response.body) return "failed";
  const hash = createHash("sha256");
  const reader = response.body.getReader();
  for (let piece = await reader.read(); !piece.done; piece = await reader.read()) {
    hash.update(piece.value);
    check.checkedBytes += piece.value.length;
    if (check.checkedBytes > upload.sizeBytes) {
      await reader.cancel();
      return "damaged";
    }
  }
  return check.checkedBytes === upload.sizeBytes && hash.digest("hex") === upload.sha256 ? "matched" : "damaged";
}
function fingerprintCheck(upload) {
  const existing = running.get(upload.uploadId);
  if (existing) return existing;
  const check = { checkedBytes: 0, outcome: Promise.resolve("failed"), finished: null };
  check.outcome = hashStored(upload, check).catch(() => "failed").then(async (outcome) => {
    if (outcome !== "failed") {
      const recorded = await rpc("svc_upload_checked", { p_upload_id: upload.uploadId, p_matched: outcome === "matched" });
      if (!isSuccess(recorded)) outcome = "failed";
    }
    check.finished = outcome;
    running.delete(upload.uploadId);
    return outcome;
  }).catch(() => {
    running.delete(upload.uploadId);
    return "failed";
  });
  running.set(upload.uploadId, check);
  globalThis.EdgeRuntime?.waitUntil(check.outcome);
  return check;
}
function outcomeWithin(check, ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), ms);
    void check.outcome.then((outcome) => {
      clearTimeout(timer);
      resolve(outcome);
    });
  });
}

// src/shared/upload-types.ts
var TYPES = {
  pdf: { extensions: ["pdf"], mimeType: "application/pdf" },
  docx: { extensions: ["docx"], mimeType: "application/vnd.openxmlformats-officedocument.wordprocessingml.document" },
  xlsx: { extensions: ["xlsx"], mimeType: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" },
  pptx: { extensions: ["pptx"], mimeType: "application/vnd.openxmlformats-officedocument.presentationml.presentation" },
  txt: { extensions: ["txt"], mimeType: "text/plain" },
  csv: { extensions: ["csv"], mimeType: "text/csv" },
  png: { extensions: ["png"], mimeType: "image/png" },
  jpg: { extensions: ["jpg", "jpeg"], mimeType: "image/jpeg" }
};
function extensionOf(fileName) {
  const name = (fileName.split(/[\\/]/).at(-1) ?? "").replace(/[. ]+$/, "");
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
}
function uploadTypeOf(fileName, mimeType) {
  const extension = extensionOf(fileName);
  for (const [type, entry] of Object.entries(TYPES)) {
    if (entry.extensions.includes(extension)) return entry.mimeType === mimeType ? type : null;
  }
  return null;
}
function objectNameOf(fileName) {
  const name = (fileName.split(/[\\/]/).at(-1) ?? "").replace(/[^A-Za-z0-9_!\-.*'() &$@=;:+,]/g, "_").slice(-200);
  return name.replace(/^[ .]+/, "_") || "file";
}

// src/functions/register-upload.ts
var MAX_UPLOAD_BYTES = 1073741824;
var VERIFY_WAIT_MS = 2e3;
var CONFIRM_WAIT_MS = 1e4;
var UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
var SHA256 = /^[0-9a-f]{64}$/;
var CONTROL = /[\u0000-\u001f\u007f-\u009f]/;
var textOf = (value, max) => typeof value === "string" && value.length <= max ? value : null;
async function prepare(userId, body) {
  const { fileName, mimeType, sizeBytes, sha256 } = body;
  if (typeof fileName !== "string" || fileName.length < 1 || fileName.length > 255 || CONTROL.test(fileName)) return failure("BAD_REQUEST");
  if (typeof mimeType !== "string" || typeof sha256 !== "string" || !SHA256.test(sha256)) return failure("BAD_REQUEST");
  if (typeof sizeBytes !== "number" || !Number.isSafeInteger(sizeBytes) || sizeBytes < 1 || sizeBytes > MAX_UPLOAD_BYTES) return failure("BAD_REQUEST");
  const type = uploadTypeOf(fileName, mimeType);
  if (!type) return failure("UPLOAD_TYPE");
  const prepared = await rpc("svc_prepare_upload", {
    p_user_id: userId,
    p_type: type,
    p_file_name: fileName,
    p_object_name: objectNameOf(fileName),
    p_mime_type: mimeType,
    p_size_bytes: sizeBytes,
    p_sha256: sha256
  });
  if (!isSuccess(prepared)) return failure("INTERNAL");
  const result = prepared.body;
  if (result.code) return failure(result.code);
  const signed = await storage("POST", `object/upload/sign/uploads/${result.path.split("/").map(encodeURIComponent).join("/")}`);
  const token = signed.body?.token;
  if (!isSuccess(signed) || typeof token !== "string") {
    await rpc("svc_discard_upload", { p_upload_id: result.uploadId });
    return failure("INTERNAL");
  }
  return success({ uploadId: result.uploadId, path: result.path, signedUploadToken: token });
}
async function verify(upload) {
  const progress = (checkedBytes, done) => success({ checkedBytes, totalBytes: upload.sizeBytes, done });
  if (upload.status === "uploaded" || upload.status === "confirmed") return progress(upload.sizeBytes, true);
  if (upload.status === "damaged") return failure("UPLOAD_DAMAGED");
  const check = fingerprintCheck(upload);
  const outcome = await outcomeWithin(check, VERIFY_WAIT_MS);
  if (outcome === "matched") return progress(upload.sizeBytes, true);
  if (outcome === "damaged") return failure("UPLOAD_DAMAGED");
  if (outcome === "failed") return failure("INTERNAL");
  return progress(check.checkedBytes, false);
}
async function confirm(upload, body) {
  const reason = textOf(body.reason ?? "", 500);
  const description = textOf(body.description ?? "", 2e3);
  if (reason === null || description === null) return failure("BAD_REQUEST");
  if (upload.status === "damaged") return failure("UPLOAD_DAMAGED");
  if (upload.status === "prepared") {
    const outcome = await outcomeWithin(fingerprintCheck(upload), CONFIRM_WAIT_MS);
    if (outcome === null) return failure("UPLOAD_CHECKING");
    if (outcome === "damaged") return failure("UPLOAD_DAMAGED");
    if (outcome === "failed") return failure("INTERNAL");
  }
  const confirmed = await rpc("svc_confirm_upload", { p_upload_id: upload.uploadId, p_reason: reason, p_description: description });
  if (!isSuccess(confirmed)) return failure("INTERNAL");
  return confirmed.body ? success({ upload: confirmed.body }) : failure("NOT_FOUND");
}
async function discard(upload) {
  const discarded = await rpc("svc_discard_upload", { p_upload_id: upload.uploadId });
  if (!isSuccess(discarded)) return failure("INTERNAL");
  if (typeof discarded.body === "string") await storage("DELETE", "object/uploads", { prefixes: [discarded.body] });
  return success({});
}
Deno.serve(serve(async (request) => {
  if (request.method !== "POST") return failure("BAD_REQUEST", 405);
  const caller = await signedInCaller(request);
  if (caller instanceof Response) return caller;
  const body = await jsonObject(request);
  if (!body || typeof body.uploadToken !== "string" || body.uploadToken.length > 256) return failure("BAD_REQUEST");
  const granted = await rpc("svc_upload_grant", { p_token_sha256: await sha256Hex(body.uploadToken) });
  if (!isSuccess(granted)) return failure("INTERNAL");
  if (granted.body !== caller.userId) return failure("FORBIDDEN");
  if (body.action === "prepare") return prepare(caller.userId, body);
  if (!["verify", "confirm", "discard"].includes(body.action)) return failure("BAD_REQUEST");
  if (typeof body.uploadId !== "string" || !UUID.test(body.uploadId)) return failure("BAD_REQUEST");
  const found = await rpc("svc_upload", { p_user_id: caller.userId, p_upload_id: body.uploadId });
  if (!isSuccess(found)) return failure("INTERNAL");
  const row = found.body;
  if (!row || row.status === "discarded") return failure("NOT_FOUND");
  const upload = { ...row, uploadId: body.uploadId };
  if (body.action === "verify") return verify(upload);
  if (body.action === "confirm") return confirm(upload, body);
  return discard(upload);
}));
