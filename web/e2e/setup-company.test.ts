import { createHmac, generateKeyPairSync, randomBytes, sign, createHash, type KeyObject } from "node:crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { AppError } from "../src/host/app-error";
import { createBackendFetch, createBackendOrigin } from "../src/server/backend-fetch";
import { createFunctionCaller } from "../src/server/functions";
import { createAdministrator, type AdminAccount } from "../src/setup/admin-account";
import { useCompanyServer } from "./company-server";

// The wizard's creation of the first administrator against the stand-in's setup function, from Node; the test
// plays this PC with its own device key.

const companyServer = useCompanyServer();
const SETUP_SECRET = randomBytes(32).toString("base64url");
const ACCOUNT: AdminAccount = { username: "admin.one", displayName: "Asha Rao", password: "first-pass-1", level2Password: "second-pass-2" };

function functions() {
  const { backendUrl, publishableKey, send } = companyServer();
  const origin = createBackendOrigin();
  origin.allow(backendUrl);
  return createFunctionCaller({ backendUrl, publishableKey }, createBackendFetch(origin, send), async () => null);
}

const server = () => ({ callFunction: functions().call });

interface Pc {
  deviceId: string;
  publicKey: string;
  privateKey: KeyObject;
}

function newPc(): Pc {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x as string, "base64url");
  return { deviceId: createHash("sha256").update(raw).digest("hex").slice(0, 32), publicKey: raw.toString("base64url"), privateKey };
}

/** This PC's registration, its proof keyed with `secret`, as the page builds it. */
function registration(pc: Pc, secret: string, ts = Math.floor(Date.now() / 1000)) {
  const nonce = randomBytes(16).toString("base64url");
  const proof = createHmac("sha256", Buffer.from(secret, "base64url")).update(`${pc.deviceId}|${ts}`).digest("base64url");
  const message = ["CVA-DEVREG-1", pc.deviceId, pc.publicKey, ts, nonce, proof].join("\n");
  const signature = sign(null, Buffer.from(message), pc.privateKey).toString("base64url");
  return { deviceId: pc.deviceId, devicePublicKey: pc.publicKey, deviceName: "Admin PC", appVersion: "1.1.0", osVersion: "Linux", ts, nonce, proof, signature };
}

function signInBody(pc: Pc, username: string, password: string) {
  const ts = Math.floor(Date.now() / 1000);
  const nonce = randomBytes(16).toString("base64url");
  const message = ["CVA-LOGIN-1", username, pc.deviceId, ts, nonce].join("\n");
  const signature = sign(null, Buffer.from(message), pc.privateKey).toString("base64url");
  return { username, password, deviceId: pc.deviceId, ts, nonce, signature, deviceName: "Admin PC", appVersion: "1.1.0", osVersion: "Linux" };
}

// The refusal by its code and message; a server refusal also carries the answer's fields.
const refusal = (code: string) => expect.objectContaining({ code, message: new AppError(code).message });

beforeAll(async () => {
  await companyServer().control("POST", "setup", { setupSecret: SETUP_SECRET });
});

describe("creating the first administrator on a new company server", () => {
  const pc = newPc();

  it.each([
    ["a secret the server was not set up with", randomBytes(32).toString("base64url"), SETUP_SECRET, "FORBIDDEN"],
    ["a proof keyed with another secret", SETUP_SECRET, randomBytes(32).toString("base64url"), "FORBIDDEN"],
  ])("is refused with %s", async (_name, headerSecret, proofSecret, code) => {
    await expect(createAdministrator(server(), headerSecret, ACCOUNT, registration(pc, proofSecret))).rejects.toEqual(refusal(code));
  });

  it("is refused with a registration made ten minutes ago", async () => {
    const stale = registration(pc, SETUP_SECRET, Math.floor(Date.now() / 1000) - 600);
    await expect(createAdministrator(server(), SETUP_SECRET, ACCOUNT, stale)).rejects.toEqual(refusal("REQUEST_EXPIRED"));
  });

  it("creates the account and this PC, whose administrator then signs in; a second creation is refused as done", async () => {
    const userId = await createAdministrator(server(), SETUP_SECRET, ACCOUNT, registration(pc, SETUP_SECRET));
    expect(userId).toMatch(/^[0-9a-f-]{36}$/);

    const signedIn = await functions().call("sign-in", signInBody(pc, ACCOUNT.username, ACCOUNT.password), (answer) => answer, { auth: "none" });
    expect(signedIn).toMatchObject({ ok: true, profile: { id: userId, username: "admin.one", displayName: "Asha Rao", role: "admin" } });

    const again = createAdministrator(server(), SETUP_SECRET, { ...ACCOUNT, username: "admin.two" }, registration(pc, SETUP_SECRET));
    await expect(again).rejects.toEqual(refusal("SETUP_DONE"));
    await expect(again).rejects.toHaveProperty("message", "This company server is already set up.");
  });
});
