import { createHash, createHmac, generateKeyPairSync, randomBytes, sign } from "node:crypto";
import type { CompanyServer } from "./company-server";

// Accounts and PCs on the stand-in that a test prepares from Node, the way an administrator's own PC would.

export const PASSWORD = "Correct horse 7";

export async function createUser(server: CompanyServer, username: string, fields: Record<string, unknown> = {}) {
  const created = (await server.control("POST", "users", { username, password: PASSWORD, noticeAccepted: true, ...fields })) as {
    userId: string;
  };
  return created.userId;
}

/** An administrator's PC of its own: registered directly, signing its requests in Node. */
export class NodePc {
  private readonly key = generateKeyPairSync("ed25519");
  readonly publicKey = Buffer.from(this.key.publicKey.export({ format: "jwk" }).x as string, "base64url").toString("base64url");
  readonly deviceId = createHash("sha256").update(Buffer.from(this.publicKey, "base64url")).digest("hex").slice(0, 32);

  async register(server: CompanyServer) {
    await server.control("POST", "devices", { publicKey: this.publicKey, adminAllowed: true });
    return this;
  }

  /** Signs in through the sign-in function; its whole answer. */
  signInAnswer(server: CompanyServer, username: string): Promise<SignInAnswer> {
    const signer = { deviceId: this.deviceId, sign: (message: string) => sign(null, Buffer.from(message), this.key.privateKey).toString("base64url") };
    return signInSigned(server, username, signer);
  }

  /** Signs in through the sign-in function; the access token. */
  async signIn(server: CompanyServer, username: string): Promise<string> {
    return (await this.signInAnswer(server, username)).session.access_token;
  }
}

export interface SignInAnswer {
  session: { access_token: string; refresh_token: string };
  profile: { id: string; username: string; displayName: string; role: string; domainId: string | null };
  needsNotice: boolean;
  needsEula: boolean;
}

/** Signs a user in through the sign-in function with a PC's signature; a refusal throws with the server's answer. */
export async function signInSigned(
  server: CompanyServer,
  username: string,
  pc: { deviceId: string; sign(message: string): string },
): Promise<SignInAnswer> {
  const ts = Math.floor(Date.now() / 1000);
  const nonce = randomBytes(16).toString("base64url");
  const signature = pc.sign(["CVA-LOGIN-1", username, pc.deviceId, ts, nonce].join("\n"));
  const answer = await callFunction(server, "sign-in", {
    username, password: PASSWORD, deviceId: pc.deviceId, ts, nonce, signature,
    deviceName: "Admin PC", appVersion: "1.1.0", osVersion: "Debian GNU/Linux 12",
  });
  if (answer.status !== 200) throw new Error(`sign-in of ${username} failed: ${answer.status} ${JSON.stringify(answer.body)}`);
  return answer.body as unknown as SignInAnswer;
}

export async function callFunction(server: CompanyServer, name: string, body: unknown, token?: string) {
  const response = await server.send(`${server.backendUrl}/functions/v1/${name}`, {
    method: "POST",
    headers: {
      apikey: server.publishableKey,
      "content-type": "application/json",
      ...(token ? { authorization: `Bearer ${token}` } : {}),
    },
    body: JSON.stringify(body),
  });
  return { status: response.status, body: (await response.json()) as Record<string, unknown> };
}

async function authCall(server: CompanyServer, token: string, path: string, body: unknown) {
  const response = await server.send(`${server.backendUrl}/auth/v1/${path}`, {
    method: "POST",
    headers: { apikey: server.publishableKey, authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
  return (await response.json()) as Record<string, unknown>;
}

const BASE32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
const STEP_SECONDS = 30;

/** RFC 6238 with SHA-1 and six digits, the authenticator apps' default. */
export function totpCode(secret: string, step: number): string {
  const bits = [...secret].map((c) => BASE32.indexOf(c).toString(2).padStart(5, "0")).join("");
  const key = Buffer.from(bits.match(/.{8}/g)!.map((byte) => parseInt(byte, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(step));
  const digest = createHmac("sha1", key).update(counter).digest();
  const offset = digest[digest.length - 1] & 0x0f;
  return ((digest.readUInt32BE(offset) & 0x7fffffff) % 1_000_000).toString().padStart(6, "0");
}

export const currentTotpStep = () => Math.floor(Date.now() / 1000 / STEP_SECONDS);

/** Enrols and verifies an authenticator with the previous step's code, so the current one is still unused. */
export async function enrolAuthenticator(server: CompanyServer, token: string): Promise<string> {
  const factor = (await authCall(server, token, "factors", { factor_type: "totp", friendly_name: "phone" })) as {
    id: string;
    totp: { secret: string };
  };
  const challenge = (await authCall(server, token, `factors/${factor.id}/challenge`, {})) as { id: string };
  await authCall(server, token, `factors/${factor.id}/verify`, {
    challenge_id: challenge.id,
    code: totpCode(factor.totp.secret, currentTotpStep() - 1),
  });
  return factor.totp.secret;
}
