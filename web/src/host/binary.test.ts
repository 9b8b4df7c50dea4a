import { describe, expect, it } from "vitest";
import { installFakeIpc } from "../../tests/fake-ipc";
import { toBytes } from "./binary";
import { uploadRead } from "./commands";

const HANDLE = "0123456789abcdef0123456789abcdef";

describe("binary results", () => {
  it("wraps views over the same bytes without copying", () => {
    const buffer = new ArrayBuffer(8);
    const view = new DataView(buffer, 2, 4);
    const bytes = toBytes(view);
    expect(bytes.buffer).toBe(buffer);
    expect([bytes.byteOffset, bytes.length]).toEqual([2, 4]);
    expect(toBytes(new Uint16Array(buffer)).length).toBe(8);
  });

  it("gives the same bytes for a number array as for an array buffer", async () => {
    const expected = [0, 1, 127, 128, 255];
    installFakeIpc(() => expected);
    const fromArray = await uploadRead(HANDLE, 0, 5);
    installFakeIpc(() => Uint8Array.from(expected).buffer);
    const fromBuffer = await uploadRead(HANDLE, 0, 5);
    expect(Array.from(fromArray)).toEqual(expected);
    expect(Array.from(fromBuffer)).toEqual(expected);
  });

  it.each([
    ["a number above a byte", [1, 256]],
    ["a fraction", [1.5]],
    ["a negative number", [-1]],
    ["a text", "AQID"],
    ["an object of numbered keys", { 0: 1, 1: 2 }],
    ["null", null],
  ])("refuses %s with INTERNAL", async (_name, answer) => {
    installFakeIpc(() => answer);
    await expect(uploadRead(HANDLE, 0, 2)).rejects.toMatchObject({ code: "INTERNAL" });
  });
});
