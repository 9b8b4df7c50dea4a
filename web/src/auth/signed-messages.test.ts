import { createHmac } from "node:crypto";
import { describe, expect, it } from "vitest";
import { AppError } from "../host/app-error";
import { connectionProof } from "./connection-proof";
import { describeDevice } from "./request-fields";
import { registrationMessage, signInMessage } from "./signed-messages";

const DEVICE_ID = "0123456789abcdef0123456789abcdef";
const NONCE = "AAECAwQFBgcICQoLDA0ODw";
const SECRET = Buffer.alloc(32, 7).toString("base64url");

function failure(run: () => unknown): { code: string; message: string } | null {
  try {
    run();
    return null;
  } catch (caught) {
    return caught instanceof AppError ? { code: caught.code, message: caught.message } : null;
  }
}

describe("the signed messages", () => {
  it("are laid out byte for byte, the user name trimmed and in lower case", () => {
    expect(signInMessage({ username: "  Asha.K ", deviceId: DEVICE_ID, ts: 1_798_700_000, nonce: NONCE })).toBe(
      `CVA-LOGIN-1\nasha.k\n${DEVICE_ID}\n1798700000\n${NONCE}`,
    );
    const fields = { deviceId: DEVICE_ID, devicePublicKey: "pk", ts: 0, nonce: NONCE, proof: "pr" };
    expect(registrationMessage(fields)).toBe(`CVA-DEVREG-1\n${DEVICE_ID}\npk\n0\n${NONCE}\npr`);
  });

  it.each([
    ["a line feed in the user name", { username: "asha\nroot" }, "username must not contain line breaks"],
    ["a carriage return in the nonce", { nonce: "abc\rdef" }, "nonce must not contain line breaks"],
    ["an empty user name", { username: "   " }, "username is required"],
    ["a fractional time", { ts: 1.5 }, "ts must be an integer"],
    ["a negative time", { ts: -1 }, "ts must be an integer"],
  ])("refuse %s with SIGNING_STRING", (_name, change, message) => {
    const fields = { username: "asha", deviceId: DEVICE_ID, ts: 1, nonce: NONCE, ...change };
    expect(failure(() => signInMessage(fields))).toEqual({ code: "SIGNING_STRING", message });
  });
});

describe("the connection proof", () => {
  it("is the HMAC of the device id and time keyed with the code's secret, and changes with the time", async () => {
    const expected = (ts: number) =>
      createHmac("sha256", Buffer.from(SECRET, "base64url")).update(`${DEVICE_ID}|${ts}`).digest("base64url");
    expect(await connectionProof(SECRET, DEVICE_ID, 100)).toBe(expected(100));
    expect(await connectionProof(SECRET, DEVICE_ID, 101)).toBe(expected(101));
    expect(expected(100)).not.toBe(expected(101));
  });

  it.each([
    ["a secret of 31 bytes", Buffer.alloc(31).toString("base64url"), DEVICE_ID, 1, "KEY_LENGTH"],
    ["a padded secret", `${SECRET}=`, DEVICE_ID, 1, "KEY_LENGTH"],
    ["an upper-case device id", SECRET, DEVICE_ID.toUpperCase(), 1, "DEVICE_ID"],
    ["a time that is not whole", SECRET, DEVICE_ID, 2.5, "PROOF_INPUT"],
  ])("refuses %s", async (_name, secret, deviceId, ts, code) => {
    await expect(connectionProof(secret, deviceId, ts)).rejects.toMatchObject({ code });
  });
});

describe("the device description", () => {
  it("is one line within its length, with a fallback for nothing", () => {
    const info = { version: "1.1.0", installKind: "per_user_nsis" };
    expect(describeDevice({ ...info, deviceName: " Desk\r\n\t7 ", osVersion: "x".repeat(200) })).toEqual({
      deviceName: "Desk 7",
      osVersion: "x".repeat(128),
    });
    expect(describeDevice({ ...info, deviceName: "\n\t", osVersion: "" })).toEqual({
      deviceName: "Unnamed PC",
      osVersion: "Unknown system",
    });
  });
});
