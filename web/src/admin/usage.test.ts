import { describe, expect, it } from "vitest";
import { indiaDay, summarise, type UsageRow } from "./usage";

const row = (day: string, fields: Partial<UsageRow>): UsageRow => ({
  day,
  user_id: "u1",
  domain_id: "QQV",
  provider: "openai",
  model: "m1",
  prompts: 1,
  input_tokens: 100,
  output_tokens: 50,
  cached_tokens: 0,
  cost_usd: "0.010000",
  ...fields,
});

// 20:00 UTC on 31 January is already 1 February in India.
const NOW = new Date("2027-01-31T20:00:00Z");

describe("usage summaries", () => {
  it("counts days as India does", () => {
    expect(indiaDay(NOW)).toBe("2027-02-01");
    expect(indiaDay(new Date("2027-01-31T18:29:59Z"))).toBe("2027-01-31");
  });

  const ROWS = [
    row("2027-02-01", { user_id: "u1", domain_id: "QQV", model: "m1", cost_usd: "0.500000" }),
    row("2027-02-01", { user_id: "u2", domain_id: "QQV", model: "m2", prompts: 2, cost_usd: "1.000000" }),
    row("2027-01-31", { user_id: "u2", domain_id: "PRD", model: "m2", cost_usd: "2.000000" }),
    row("2027-02-02", { user_id: "u3", domain_id: "PRD", model: "m1", cost_usd: "9.000000" }),
  ];

  it.each<["today" | "month", "domain" | "user" | "model", Array<[string, number, number, number]>]>([
    ["today", "domain", [["QQV", 3, 300, 132]]],
    ["today", "user", [["u2", 2, 150, 88], ["u1", 1, 150, 44]]],
    ["today", "model", [["openai/m2", 2, 150, 88], ["openai/m1", 1, 150, 44]]],
    ["month", "domain", [["QQV", 3, 300, 132]]],
  ])("%s per %s, costs in INR, the largest first", (period, grouping, expected) => {
    const lines = summarise(ROWS, period, grouping, 88, NOW);
    expect(lines.map((l) => [l.key, l.prompts, l.tokens, Math.round(l.costInr * 100) / 100])).toEqual(expected);
  });

  it("takes the month from its first day in India and leaves out days after today", () => {
    const lines = summarise([...ROWS, row("2027-02-01", { domain_id: "ENG" })], "month", "domain", 1, new Date("2027-02-15T00:00:00Z"));
    expect(lines.map((l) => l.key)).toEqual(["PRD", "QQV", "ENG"]);
  });
});
