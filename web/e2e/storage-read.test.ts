import { describe, expect, it } from "vitest";
import { createBackendFetch, createBackendOrigin } from "../src/server/backend-fetch";
import { readStorageRange } from "../src/server/storage-read";
import { useCompanyServer } from "./company-server";

// The dock's ranged reads of a stored upload against the stand-in's storage, from Node.

const companyServer = useCompanyServer();

describe("ranged reads from the stand-in's storage", () => {
  it("reads a range, a whole small object from the start, and refuses a read past the end", async () => {
    const { backendUrl, publishableKey, send } = companyServer();
    const { secretKey } = (await companyServer().control("GET", "info")) as { secretKey: string };
    const path = "u1/up9/Q&A notes (1).txt";
    const file = new Uint8Array(1_000).map((_, index) => index % 251);
    const encoded = path.split("/").map(encodeURIComponent).join("/");
    const keys = { apikey: secretKey, authorization: `Bearer ${secretKey}` };
    const signed = await send(`${backendUrl}/storage/v1/object/upload/sign/uploads/${encoded}`, { method: "POST", headers: keys });
    const { token } = (await signed.json()) as { token: string };
    const stored = await send(`${backendUrl}/storage/v1/object/upload/sign/uploads/${encoded}?token=${token}`, {
      method: "PUT",
      headers: { ...keys, "content-type": "text/plain" },
      body: file,
    });
    expect(stored.status).toBe(200);

    const origin = createBackendOrigin();
    origin.allow(backendUrl);
    const fetch = createBackendFetch(origin, send);
    const read = (offset: number, length: number) =>
      readStorageRange({ backendUrl, publishableKey }, fetch, secretKey, { storagePath: path, offset, length });
    expect(await read(100, 200)).toEqual(file.slice(100, 300));
    expect(await read(0, 1_000)).toEqual(file);
    await expect(read(900, 200)).rejects.toMatchObject({ code: "BAD_RESPONSE" });
  });
});
