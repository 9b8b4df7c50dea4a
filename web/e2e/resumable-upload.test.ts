import { describe, expect, it } from "vitest";
import { createBackendFetch, createBackendOrigin } from "../src/server/backend-fetch";
import { PIECE_BYTES, resumableMaxSize, uploadResumable } from "../src/server/resumable-upload";
import { useCompanyServer } from "./company-server";

// The page's resumable-upload client against the stand-in's storage, from Node.

const companyServer = useCompanyServer();

function pageFetch() {
  const origin = createBackendOrigin();
  origin.allow(companyServer().backendUrl);
  return createBackendFetch(origin, companyServer().send);
}

async function signedUpload(objectName: string): Promise<{ token: string; secretKey: string }> {
  const { backendUrl, send } = companyServer();
  const { secretKey } = (await companyServer().control("GET", "info")) as { secretKey: string };
  const answer = await send(`${backendUrl}/storage/v1/object/upload/sign/uploads/${objectName}`, {
    method: "POST",
    headers: { apikey: secretKey, authorization: `Bearer ${secretKey}` },
  });
  expect(answer.status).toBe(200);
  return { token: ((await answer.json()) as { token: string }).token, secretKey };
}

describe("resumable upload into the stand-in's storage", () => {
  it("stores every byte after two 503 answers, having waited 1 and then 3 seconds", async () => {
    const { backendUrl, publishableKey, send } = companyServer();
    const objectName = "u1/up1/report.bin";
    const { token, secretKey } = await signedUpload(objectName);
    const size = PIECE_BYTES + 1_000;
    const file = new Uint8Array(size).map((_, index) => index % 251);
    await companyServer().control("POST", "faults", {
      path: "/storage/v1/upload/resumable/sign/",
      method: "PATCH",
      statuses: [null, 503, 503],
    });
    const waits: number[] = [];
    await uploadResumable(
      { backendUrl, publishableKey },
      pageFetch(),
      {
        signedToken: token,
        bucketName: "uploads",
        objectName,
        contentType: "application/octet-stream",
        size,
        readPiece: async (offset, length) => file.slice(offset, offset + length),
      },
      { now: () => Date.now(), wait: async (ms) => void waits.push(ms) },
    );
    expect(waits).toEqual([1_000, 3_000]);
    const stored = await send(`${backendUrl}/storage/v1/object/uploads/${objectName}`, {
      headers: { apikey: secretKey, authorization: `Bearer ${secretKey}` },
    });
    expect(Buffer.from(await stored.arrayBuffer()).equals(Buffer.from(file))).toBe(true);
  });

  it("removes the upload from the server when the caller cancels it", async () => {
    const { backendUrl, publishableKey, send } = companyServer();
    const objectName = "u1/up2/cancelled.bin";
    const { token } = await signedUpload(objectName);
    const caller = new AbortController();
    const reason = new Error("cancelled by the user");
    const size = PIECE_BYTES * 2;
    const upload = uploadResumable({ backendUrl, publishableKey }, pageFetch(), {
      signedToken: token,
      bucketName: "uploads",
      objectName,
      contentType: "application/octet-stream",
      size,
      readPiece: async (offset, length) => {
        if (offset > 0) caller.abort(reason);
        return new Uint8Array(length);
      },
      signal: caller.signal,
    });
    await expect(upload).rejects.toBe(reason);
    const log = (await companyServer().control("GET", "requests?path=/storage/v1/upload/resumable/sign/")) as Array<{
      method: string;
      path: string;
    }>;
    const patched = log.filter((entry) => entry.method === "PATCH").at(-1)!;
    expect(log.filter((entry) => entry.path === patched.path).map((entry) => entry.method)).toEqual(["PATCH", "DELETE"]);
    const gone = await send(`${backendUrl}${patched.path}`, {
      method: "HEAD",
      headers: { "tus-resumable": "1.0.0", apikey: publishableKey, "x-signature": token },
    });
    expect(gone.status).toBe(404);
  });

  it("reads the server's maximum size", async () => {
    const { backendUrl, publishableKey } = companyServer();
    expect(await resumableMaxSize({ backendUrl, publishableKey }, pageFetch())).toBe(1_073_741_824);
  });
});
