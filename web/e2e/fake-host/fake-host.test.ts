import { createPublicKey, verify } from "node:crypto";
import { describe, expect, it } from "vitest";
import { FakeHost } from "./fake-host";

const DOCUMENT = "document-1";
const SECRET = Buffer.alloc(32, 7).toString("base64url");

function code(members: Record<string, unknown>): string {
  return "CVAC1-" + Buffer.from(JSON.stringify(members)).toString("base64url");
}
const VALID_MEMBERS_WITHOUT_V = { backendUrl: "https://acme.example", publishableKey: "pk_1", secret: SECRET };
const VALID_MEMBERS = { v: 1, ...VALID_MEMBERS_WITHOUT_V };

async function call(host: FakeHost, command: string, args: Record<string, unknown> = {}) {
  const { messages: _messages, ...answer } = await host.answer(DOCUMENT, command, { args });
  return answer;
}

describe("the fake host's command contract", () => {
  it("signs only the two message kinds with a real Ed25519 key that matches the device id", async () => {
    const host = new FakeHost();
    const info = await call(host, "device_info");
    if (!info.ok) throw new Error("device_info failed");
    const { deviceId, devicePublicKey } = info.value as { deviceId: string; devicePublicKey: string };
    expect(deviceId).toMatch(/^[0-9a-f]{32}$/);
    const message = "CVA-LOGIN-1\n" + "x".repeat(4_096 - 12);
    const signed = await call(host, "device_sign", { message });
    if (!signed.ok) throw new Error("device_sign failed");
    const publicKey = createPublicKey({ key: { kty: "OKP", crv: "Ed25519", x: devicePublicKey }, format: "jwk" });
    expect(verify(null, Buffer.from(message), publicKey, Buffer.from(signed.value as string, "base64url"))).toBe(true);
    for (const refused of [message + "x", "CVA-LOGIN-1", "cva-login-1\nx", ""]) {
      expect(await call(host, "device_sign", { message: refused })).toEqual({ ok: false, error: "NOT_ALLOWED" });
    }
  });

  it.each([
    ["a key of 256 bytes", "k".repeat(256), "v", true],
    ["a key with é and a space", "clé a", "v", true],
    ["a value of 256 KiB", "k", "v".repeat(262_144), true],
    ["an empty key", "", "v", false],
    ["a key of 257 bytes", "k".repeat(257), "v", false],
    ["a key with a tab", "a\tb", "v", false],
    ["a key with U+0085", "a\u0085b", "v", false],
    ["a value of 256 KiB and a byte", "k", "v".repeat(262_145), false],
  ])("session store: %s", async (_name, key, value, accepted) => {
    const result = await call(new FakeHost(), "session_set", { key, value });
    expect(result.ok).toBe(accepted);
  });

  it("keeps the session store within 1 MiB in all and leaves the old value on a refused set", async () => {
    const host = new FakeHost();
    for (let i = 0; i < 4; i++) await call(host, "session_set", { key: `k${i}`, value: "v".repeat(262_144 - 2) });
    expect((await call(host, "session_set", { key: "k0", value: "w".repeat(262_144 - 2) })).ok).toBe(true);
    expect(await call(host, "session_set", { key: "k4", value: "x" })).toEqual({ ok: false, error: "NOT_ALLOWED" });
    expect(await call(host, "session_get", { key: "k4" })).toEqual({ ok: true, value: null });
  });

  it.each([
    ["a valid code", code(VALID_MEMBERS), true],
    ["the prefix in lower case", code(VALID_MEMBERS).replace("CVAC1-", "cvac1-"), false],
    ["padding", code(VALID_MEMBERS) + "=", false],
    ["version 2", code({ ...VALID_MEMBERS, v: 2 }), false],
    ["an extra member", code({ ...VALID_MEMBERS, extra: 1 }), false],
    ["an address with a trailing slash", code({ ...VALID_MEMBERS, backendUrl: "https://acme.example/" }), false],
    ["a plain http address", code({ ...VALID_MEMBERS, backendUrl: "http://acme.example" }), false],
    ["a key with a space", code({ ...VALID_MEMBERS, publishableKey: "pk 1" }), false],
    ["a secret of 31 bytes", code({ ...VALID_MEMBERS, secret: Buffer.alloc(31).toString("base64url") }), false],
  ])("connection_parse: %s", async (_name, text, accepted) => {
    const result = await call(new FakeHost(), "connection_parse", { code: text });
    expect(result).toEqual(accepted ? { ok: true, value: VALID_MEMBERS_WITHOUT_V } : { ok: false, error: "INVALID_CODE" });
  });

  it("saves, loads and clears the connection record; refuses a missing argument with the shell's text", async () => {
    const host = new FakeHost();
    const connection = { backendUrl: "https://acme.example:8443", publishableKey: "pk_1" };
    expect((await call(host, "connection_save", connection)).ok).toBe(true);
    expect(await call(host, "connection_load")).toEqual({ ok: true, value: connection });
    await call(host, "connection_clear");
    expect(await call(host, "connection_load")).toEqual({ ok: true, value: null });
    const refused = await call(host, "connection_save", { backendUrl: "https://acme.example" });
    expect(refused).toEqual({ ok: false, error: expect.stringContaining("publishableKey") });
  });

  it("reads the code file without byte-order mark and outer space, and refuses one over 4,096 bytes", async () => {
    const read = (codeFile: string) => call(new FakeHost({ codeFile }), "connection_code_file");
    expect(await read("\ufeff CVAC1-abc\r\n")).toEqual({ ok: true, value: "CVAC1-abc" });
    expect(await read("\u0085\u3000CVAC1-abc\u0085")).toEqual({ ok: true, value: "CVAC1-abc" });
    expect(await read("\ufeff\ufeffCVAC1-abc\ufeff")).toEqual({ ok: true, value: "\ufeffCVAC1-abc\ufeff" });
    expect(await call(new FakeHost({ codeFile: "A".repeat(4_097) }), "connection_code_file")).toEqual({ ok: false, error: "INVALID_CODE" });
  });
});
