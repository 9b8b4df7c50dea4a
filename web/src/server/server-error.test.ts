import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { messageOfCode } from "../host/error-codes";
import { serverErrorCode, serverFailure } from "./server-error";

const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });

describe("server error code", () => {
  it.each([
    ["the server's own code", json(403, { error: { code: "FORBIDDEN" } }), "FORBIDDEN"],
    ["a code of 40 characters", json(400, { error: { code: `A${"B".repeat(39)}` } }), `A${"B".repeat(39)}`],
    ["a lower-case code", json(403, { error: { code: "forbidden" } }), "INTERNAL"],
    ["a code of 41 characters", json(403, { error: { code: `A${"B".repeat(40)}` } }), "INTERNAL"],
    ["a lower-case code on 429", json(429, { error: { code: "slow_down" } }), "RATE_LIMITED"],
    ["a code outside an error object", json(400, { code: "BAD_REQUEST" }), "INTERNAL"],
    ["no JSON on 429", new Response("busy", { status: 429 }), "RATE_LIMITED"],
    ["no JSON on 502", new Response("<html>", { status: 502 }), "INTERNAL"],
  ])("%s", async (_name, response, code) => {
    expect(await serverErrorCode(response)).toBe(code);
  });

  it("keeps the fields a refusal names beside its error", async () => {
    const refusal = await serverFailure(json(401, { ok: false, error: { code: "LEVEL2_INVALID" }, attemptsLeft: 2 }));
    expect([refusal.code, refusal.message, refusal.fields.attemptsLeft]).toEqual(["LEVEL2_INVALID", "The Level-2 password is not correct.", 2]);
  });

  it("knows the message of every code the company server sends, as the contract words it", () => {
    const contract = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../../../docs/company-server.md"), "utf8");
    const section = contract.slice(contract.indexOf("## 9. Server codes"), contract.indexOf("## 10."));
    const rows = [...section.matchAll(/^\| "([A-Z0-9_]+)" \| [^|]+ \| "([^"]+)"/gm)];
    expect(rows.length).toBeGreaterThanOrEqual(22);
    for (const [, code, message] of rows) expect(messageOfCode(code), code).toBe(message);
  });
});
