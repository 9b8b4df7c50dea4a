import { afterEach, describe, expect, it } from "vitest";
import { installFakeIpc, removeFakeIpc } from "../../tests/fake-ipc";
import { MAX_READ_BYTES, createUploadReader, readRange } from "./ranged-reader";

const HANDLE = "0123456789abcdef0123456789abcdef";
const byteAt = (position: number) => position % 251;

/** A host whose file holds byteAt(position) at every position. */
function hostWithFile() {
  return installFakeIpc((_command, payload) => {
    const { offset, length } = payload as { offset: number; length: number };
    const bytes = new Uint8Array(length);
    for (let i = 0; i < length; i++) bytes[i] = byteAt(offset + i);
    return bytes.buffer;
  });
}

describe("reading a picked file by ranges", () => {
  afterEach(removeFakeIpc);

  it.each([
    ["a negative offset", -1, 1],
    ["an empty range", 0, 0],
    ["more than 8 MiB", 0, MAX_READ_BYTES + 1],
    ["a range past the end", 99, 2],
    ["a fractional offset", 0.5, 1],
    ["a length that is not a number", 0, Number.NaN],
    ["an offset beyond safe integers", 2 ** 53, 1],
  ])("refuses %s without asking the host", async (_name, offset, length) => {
    const ipc = hostWithFile();
    await expect(createUploadReader(HANDLE, 100).read(offset, length)).rejects.toMatchObject({
      message: "read outside the file",
    });
    expect(ipc.calls).toHaveLength(0);
  });

  it("reads the last byte and fails a short answer", async () => {
    hostWithFile();
    expect(Array.from(await createUploadReader(HANDLE, 100).read(99, 1))).toEqual([byteAt(99)]);
    installFakeIpc(() => new ArrayBuffer(3));
    await expect(createUploadReader(HANDLE, 100).read(0, 4)).rejects.toMatchObject({ message: "short read" });
  });

  it("splits a large range into 8 MiB reads written in order", async () => {
    const size = 2 * MAX_READ_BYTES + 10;
    const ipc = hostWithFile();
    const bytes = await readRange(createUploadReader(HANDLE, size), 5, size - 5);
    expect(ipc.calls.map((call) => call.payload)).toEqual([
      { handle: HANDLE, offset: 5, length: MAX_READ_BYTES },
      { handle: HANDLE, offset: 5 + MAX_READ_BYTES, length: MAX_READ_BYTES },
      { handle: HANDLE, offset: 5 + 2 * MAX_READ_BYTES, length: 5 },
    ]);
    expect(bytes.length).toBe(size - 5);
    for (const position of [0, MAX_READ_BYTES - 1, MAX_READ_BYTES, bytes.length - 1]) {
      expect(bytes[position]).toBe(byteAt(position + 5));
    }
  });
});
