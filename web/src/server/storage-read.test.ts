import { describe, expect, it } from "vitest";
import type { BackendFetch } from "./backend-fetch";
import { readStorageRange } from "./storage-read";

const CONNECTION = { backendUrl: "https://abc.example.co", publishableKey: "sb_publishable_x" };

function server(status: number, body: Uint8Array) {
  const requests: Array<{ address: string; headers: unknown; timeoutMs: unknown }> = [];
  const fetch: BackendFetch = async (address, request = {}) => {
    requests.push({ address: String(address), headers: request.headers, timeoutMs: request.timeoutMs });
    return new Response(body as BodyInit, { status });
  };
  return { requests, fetch };
}

const read = (offset: number, length: number) => ({ storagePath: "u 1/up#1/Q&A ü.pdf", offset, length });

describe("ranged reads of a stored upload", () => {
  it("asks for the range with the user's token, each path segment encoded", async () => {
    const { requests, fetch } = server(206, new Uint8Array(4));
    expect(await readStorageRange(CONNECTION, fetch, "token", read(10, 4))).toHaveLength(4);
    expect(requests).toEqual([
      {
        address: "https://abc.example.co/storage/v1/object/uploads/u%201/up%231/Q%26A%20%C3%BC.pdf",
        headers: { authorization: "Bearer token", apikey: "sb_publishable_x", range: "bytes=10-13" },
        timeoutMs: 180_000,
      },
    ]);
  });

  it.each([
    ["a whole answer for a read from the start", 200, 0, 4, true],
    ["a whole answer for a later range", 200, 4, 4, false],
    ["a partial answer of the wrong length", 206, 4, 3, false],
    ["a refusal", 400, 0, 4, false],
  ])("takes or refuses %s", async (_name, status, offset, returned, taken) => {
    const { fetch } = server(status, new Uint8Array(returned));
    const result = readStorageRange(CONNECTION, fetch, "token", read(offset, 4));
    await (taken ? expect(result).resolves.toHaveLength(4) : expect(result).rejects.toThrow());
  });

  it("sends nothing without an access token", async () => {
    const { requests, fetch } = server(206, new Uint8Array(4));
    await expect(readStorageRange(CONNECTION, fetch, null, read(0, 4))).rejects.toMatchObject({ code: "FORBIDDEN" });
    expect(requests).toEqual([]);
  });
});
