import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { toHex } from "./hex";
import { sha256Hex, sha256Script } from "./sha256";

function sample(length: number): Uint8Array {
  return Uint8Array.from({ length }, (_, i) => (i * 131 + 7) & 0xff);
}

describe("SHA-256", () => {
  it.each([0, 1, 3, 55, 56, 63, 64, 65, 119, 1000])("the script digest of %i bytes matches", (length) => {
    const bytes = sample(length);
    expect(toHex(sha256Script(bytes))).toBe(createHash("sha256").update(bytes).digest("hex"));
  });

  it("gives lowercase hex", async () => {
    expect(await sha256Hex(new TextEncoder().encode("abc"))).toBe(
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
    );
  });
});
