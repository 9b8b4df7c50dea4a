import { HostFailure, decodeStrictBase64Url, utf8Length } from "./failure";

export interface Connection {
  backendUrl: string;
  publishableKey: string;
}

const CODE_PREFIX = "CVAC1-";
const MAX_CODE_BYTES = 2_048;
const MAX_CODE_FILE_BYTES = 4_096;
const PUBLISHABLE_KEY = /^[A-Za-z0-9._-]{1,512}$/;
const WHITE_SPACE = /[\s\u0085\ufeff]/u;
const CODE_MEMBERS = ["backendUrl", "publishableKey", "secret", "v"];

const invalid = () => new HostFailure("INVALID_CODE");

/** True for a backend address already in its canonical form: the origin of an https address. */
export function isCanonicalBackendUrl(text: string): boolean {
  if (text.length < 1 || text.length > 2048 || WHITE_SPACE.test(text) || /[?#]/.test(text)) return false;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  const plain = url.protocol === "https:" && url.username === "" && url.password === "" && url.pathname === "/";
  return plain && url.origin === text;
}

export function checkConnection(backendUrl: string, publishableKey: string): Connection {
  if (!isCanonicalBackendUrl(backendUrl) || !PUBLISHABLE_KEY.test(publishableKey)) throw invalid();
  return { backendUrl, publishableKey };
}

/** Decodes and checks a PC connection code. */
export function parseConnectionCode(code: string) {
  if (utf8Length(code) > MAX_CODE_BYTES || !code.startsWith(CODE_PREFIX)) throw invalid();
  const payload = decodeStrictBase64Url(code.slice(CODE_PREFIX.length));
  if (!payload) throw invalid();
  let members: Record<string, unknown>;
  try {
    members = JSON.parse(payload.toString("utf8")) as Record<string, unknown>;
  } catch {
    throw invalid();
  }
  const keys = typeof members === "object" && members !== null ? Object.keys(members).sort() : [];
  if (keys.join() !== CODE_MEMBERS.join()) throw invalid();
  const { v, backendUrl, publishableKey, secret } = members;
  if (v !== 1 || typeof backendUrl !== "string" || typeof publishableKey !== "string" || typeof secret !== "string") {
    throw invalid();
  }
  if (decodeStrictBase64Url(secret)?.length !== 32) throw invalid();
  return { ...checkConnection(backendUrl, publishableKey), secret };
}

// Unicode White_Space, as the host trims: unlike String.prototype.trim, U+0085 is space and U+FEFF is not.
const OUTER_WHITE_SPACE = /^\p{White_Space}+|\p{White_Space}+$/gu;

/** The administrator's code file as the host reads it: at most 4,096 bytes, without one BOM and outer space. */
export function readCodeFile(content: string | null): string | null {
  if (content === null) return null;
  if (utf8Length(content) > MAX_CODE_FILE_BYTES) throw invalid();
  return content.replace(/^\ufeff/, "").replace(OUTER_WHITE_SPACE, "");
}
