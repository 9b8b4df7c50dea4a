import { describe, expect, it } from "vitest";
import { currentNotices, readUsageToday } from "./home";

const NOW = Date.parse("2026-12-31T10:00:00Z");
const notice = (fields: Record<string, unknown>) => ({
  id: "n", title: "Office closed", body: "On 1 January.", domain_id: null, created_at: "2026-12-30T10:00:00Z",
  expires_at: null, ended_at: null, ...fields,
});

describe("home", () => {
  it.each([
    ["for everyone", {}, true],
    ["for the user's department", { domain_id: "TAX" }, true],
    ["for another department", { domain_id: "HR" }, false],
    ["expiring later", { expires_at: "2026-12-31T10:00:01Z" }, true],
    ["expired", { expires_at: "2026-12-31T10:00:00Z" }, false],
    ["ended", { ended_at: "2026-12-31T09:00:00Z" }, false],
    ["without a body", { body: null }, false],
  ])("shows a notice %s: %s", (_, fields, shown) => {
    expect(currentNotices([notice(fields)], "TAX", NOW).length).toBe(shown ? 1 : 0);
  });

  it.each([
    [{ day: "2026-12-31", used_tokens: 1200, limit_tokens: 50000, tokens_left: 48800 }, { usedTokens: 1200, limitTokens: 50000, tokensLeft: 48800 }],
    [{ used_tokens: "1200", limit_tokens: 50000, tokens_left: 48800 }, null],
    [{ used_tokens: 1, limit_tokens: 2, tokens_left: -1 }, null],
    [null, null],
  ])("reads today's usage %j", async (answer, expected) => {
    expect(await readUsageToday({ callProcedure: async () => answer })).toEqual(expected);
  });
});
