import { describe, expect, it } from "vitest";
import { allowedKinds, QUICK_CREATE_CARDS, quickCreateRequest, visibleCards } from "./quick-create";

const byId = (id: string) => QUICK_CREATE_CARDS.find((card) => card.id === id)!;
const ALL = allowedKinds(undefined);

describe("Quick Create requests", () => {
  it.each([
    ["sop", ["Line clearance", "  Packing\n line 4 ", ""], "Prepare a Standard Operating Procedure (SOP) as a Word document.\nTask or process: Line clearance\nArea or equipment: Packing line 4\nGive a short summary in the chat and put the full content in the file."],
    ["logsheet", ["Temperatures", "", ""], "Prepare a logsheet (record format) as a Word document.\nWhat is recorded: Temperatures\nGive a short summary in the chat and put the full content in the file."],
    ["checklist", ["Start-up", ""], "Prepare a checklist as a Word document.\nChecklist for: Start-up\nGive a short summary in the chat and put the full content in the file."],
    ["manual", ["Filler", "Operators", ""], "Prepare a manual as a Word document.\nManual for: Filler\nReaders: Operators\nGive a short summary in the chat and put the full content in the file."],
    ["datasheet", ["Resin X", ""], "Prepare a datasheet as a Word document.\nProduct, material or machine: Resin X\nGive a short summary in the chat and put the full content in the file."],
    ["mail", ["Stores", "Ask for gloves", "", ""], "Write an e-mail.\nTo: Stores\nPurpose: Ask for gloves"],
    ["presentation", ["Hygiene", "", "6"], "Prepare a PowerPoint presentation.\nTopic: Hygiene\nNumber of slides: 6\nGive a short summary in the chat and put the full content in the file."],
    ["excel", ["Stock", "", ""], "Prepare an Excel sheet.\nWhat the sheet is for: Stock\nGive a short summary in the chat and put the full content in the file."],
    ["chart", ["Yield", "", "bar"], "Prepare a chart.\nWhat the chart shows: Yield\nBar, line or pie: bar\nGive a short summary in the chat and put the full content in the file."],
    ["drawing", ["Dispatch", "", ""], "Prepare a drawing (process flow diagram).\nProcess: Dispatch\nGive a short summary in the chat and put the full content in the file."],
  ])("writes the %s request", (id, values, text) => {
    expect(quickCreateRequest(byId(id), values, ALL)).toBe(text);
  });

  it("asks for a PDF document where the domain allows PDF but not Word", () => {
    expect(quickCreateRequest(byId("checklist"), ["Start-up"], ["pdf"]).split("\n")[0]).toBe(
      "Prepare a checklist as a PDF document.",
    );
    expect(quickCreateRequest(byId("checklist"), ["Start-up"], ["pdf", "docx"]).split("\n")[0]).toBe(
      "Prepare a checklist as a Word document.",
    );
  });

  it("cuts the request to what the chat takes, never through a character", () => {
    const text = quickCreateRequest(byId("mail"), ["", "😀".repeat(15_000)], ALL);
    expect(text.length).toBeLessThanOrEqual(20_000);
    expect(text.length).toBeGreaterThan(19_990);
    expect(/[\ud800-\udbff]$/.test(text)).toBe(false);
  });
});

describe("which cards are offered", () => {
  const ids = (kinds: string[] | undefined, admin = false) => visibleCards(allowedKinds(kinds), admin).map((c) => c.id);

  it.each([
    ["every card without a policy", undefined, false, ["sop", "logsheet", "checklist", "manual", "datasheet", "mail", "presentation", "excel", "chart", "drawing"]],
    ["the document cards for PDF alone", ["pdf"], false, ["sop", "logsheet", "checklist", "manual", "datasheet", "mail"]],
    ["the mail card and the sheet for a workbook policy", ["xlsx", "unknown"], false, ["mail", "excel"]],
    ["only the mail card for an empty policy", [], false, ["mail"]],
    ["every card to an administrator", [], true, ["sop", "logsheet", "checklist", "manual", "datasheet", "mail", "presentation", "excel", "chart", "drawing"]],
  ])("offers %s", (_name, kinds, admin, expected) => {
    expect(ids(kinds, admin)).toEqual(expected);
  });
});
