import { describe, expect, it } from "vitest";
import type { RefusalEvent } from "./chat-events";
import { REFUSAL_MESSAGES } from "./chat-texts";
import { domainsFromRows } from "./domains";
import { presentRefusal, type RefusalContext } from "./refusal";

const domains = domainsFromRows([
  { id: "QQV", name: "Quality", group_name: "Manufacturing Plant", enabled: true, default_tier: "premium", sort_order: 2 },
  { id: "HR", name: "Human resources", group_name: "Corporate / Office", enabled: true, default_tier: "standard", sort_order: 1 },
  { id: "CAN", name: "Canteen", group_name: "Common (Office & Plant)", enabled: false, default_tier: "economy", sort_order: 3 },
]);
const context: RefusalContext = { mode: "chat", hasFiles: false, afterClarify: false, currentDomain: "HR", domains };
const refusal = (fields: Partial<RefusalEvent>): RefusalEvent => ({ decision: "blocked", stage: "rules", message: "Server says no.", ...fields });

describe("a refusal", () => {
  const cases: [string, Partial<RefusalEvent>, Partial<RefusalContext>, string][] = [
    ["the rate stage", { stage: "rate" }, {}, REFUSAL_MESSAGES.rate],
    ["the daily limit", { stage: "limit" }, {}, REFUSAL_MESSAGES.dailyLimit],
    ["the daily limit with files attached", { stage: "limit" }, { hasFiles: true }, REFUSAL_MESSAGES.dailyLimitWithFiles],
    ["the monthly budget", { stage: "limit", message: REFUSAL_MESSAGES.monthlyBudget }, { hasFiles: true }, REFUSAL_MESSAGES.monthlyBudget],
    ["a second clarification", { decision: "clarify", stage: "classifier" }, { afterClarify: true }, REFUSAL_MESSAGES.stillUnclear],
    ["a first clarification", { decision: "clarify", stage: "classifier", message: "Which line?" }, {}, "Which line?"],
    ["a refused mail draft", { stage: "classifier" }, { mode: "mail" }, REFUSAL_MESSAGES.mailRefused],
    ["the rules", {}, {}, "Server says no."],
  ];
  it.each(cases)("shows the message for %s", (_name, event, change, message) => {
    expect(presentRefusal(refusal(event), { ...context, ...change }).message).toBe(message);
  });

  it("suggests only a known, enabled domain other than the current one", () => {
    expect(presentRefusal(refusal({ suggestedDomain: "QQV" }), context).suggestedDomain?.name).toBe("Quality");
    for (const code of ["HR", "CAN", "XYZ", undefined]) {
      expect(presentRefusal(refusal({ suggestedDomain: code }), context).suggestedDomain).toBeNull();
    }
    expect(presentRefusal(refusal({ examples: [" Check SOP-12 ", " "] }), context).examples).toEqual(["Check SOP-12"]);
  });
});

describe("the domain rows", () => {
  it("keep usable rows in their order and drop the others", () => {
    const rows = [
      { id: "PRD", name: "Production", enabled: true, default_tier: "premium", default_daily_tokens: 150000, sort_order: 9 },
      { id: "ADM", name: "Administration", sort_order: 1 },
      { id: "X", name: 5, sort_order: 0 },
      { id: "FIN", name: "Finance", default_tier: "gold", sort_order: 2 },
      null,
    ];
    expect(domainsFromRows(rows).map((domain) => [domain.id, domain.tier, domain.dailyTokens])).toEqual([
      ["ADM", "standard", 100_000],
      ["PRD", "premium", 150_000],
    ]);
  });
});
