import { createHash, generateKeyPairSync, sign, type KeyObject } from "node:crypto";
import { HostFailure, utf8Length } from "./failure";

const SIGNABLE_PREFIXES = ["CVA-LOGIN-1\n", "CVA-DEVREG-1\n"];
const MAX_MESSAGE_BYTES = 4_096;

/** The PC's Ed25519 device key, made on first use and kept for the fake host's whole life. */
export class FakeDevice {
  private key: { privateKey: KeyObject; publicKey: KeyObject } | null = null;

  private keyPair() {
    this.key ??= generateKeyPairSync("ed25519");
    return this.key;
  }

  publicKeyBytes(): Buffer {
    const jwk = this.keyPair().publicKey.export({ format: "jwk" });
    return Buffer.from(jwk.x as string, "base64url");
  }

  info() {
    const publicKey = this.publicKeyBytes();
    return {
      deviceId: createHash("sha256").update(publicKey).digest("hex").slice(0, 32),
      devicePublicKey: publicKey.toString("base64url"),
      keyScope: "user",
    };
  }

  sign(message: string): string {
    const signable =
      utf8Length(message) <= MAX_MESSAGE_BYTES && SIGNABLE_PREFIXES.some((prefix) => message.startsWith(prefix));
    if (!signable) throw new HostFailure("NOT_ALLOWED");
    return sign(null, Buffer.from(message, "utf8"), this.keyPair().privateKey).toString("base64url");
  }
}
