import { describe, expect, it } from "vitest";
import { answerBlocks, inlineRuns } from "./answer-markdown";

describe("an answer's markdown as document blocks", () => {
  it("reads headings, paragraphs, lists, tables, quotes and code", () => {
    const answer = [
      "## Cleaning record",
      "The line was",
      "> cleaned at 06:00.",
      "---",
      "- Drain the tank",
      "  and rinse it",
      "    - with water",
      "\t\t- at 60 °C",
      "1) Sign",
      "",
      "| Step | Note \\| remark |",
      "|:---|---:|",
      "| 1 | ok |",
      "| 2 |",
      "after the table",
      "```python",
      "  print(1)",
      "```",
      "~~~corvaneai-export",
      '{"type": "docx"}',
      "~~~",
      "```",
      "   ",
      "```",
    ].join("\r\n");
    expect(answerBlocks(answer)).toEqual([
      { kind: "heading", level: 2, runs: [{ text: "Cleaning record" }] },
      { kind: "paragraph", runs: [{ text: "The line was cleaned at 06:00." }] },
      {
        kind: "list",
        items: [
          { level: 0, ordered: false, runs: [{ text: "Drain the tank and rinse it" }] },
          { level: 2, ordered: false, runs: [{ text: "with water" }] },
          { level: 2, ordered: false, runs: [{ text: "at 60 °C" }] },
        ],
      },
      { kind: "list", items: [{ level: 0, ordered: true, runs: [{ text: "Sign" }] }] },
      {
        kind: "table",
        headers: [[{ text: "Step" }], [{ text: "Note | remark" }]],
        rows: [[[{ text: "1" }], [{ text: "ok" }]], [[{ text: "2" }]]],
      },
      { kind: "paragraph", runs: [{ text: "after the table" }] },
      { kind: "code", lines: ["  print(1)"] },
    ]);
  });

  it.each([
    ["**bold** and __strong__", [{ text: "bold", bold: true }, { text: " and " }, { text: "strong", bold: true }]],
    ["a *b* _c_", [{ text: "a " }, { text: "b", italic: true }, { text: " " }, { text: "c", italic: true }]],
    ["`x*y*` \\*not\\*", [{ text: "x*y*", code: true }, { text: " *not*" }]],
    ["[the form](https://intranet.example/f)", [{ text: "the form (https://intranet.example/f)" }]],
    ["[https://a.example](https://a.example)", [{ text: "https://a.example" }]],
    ["2 * 3 * 4 and snake_case_name", [{ text: "2 * 3 * 4 and snake_case_name" }]],
    ["**bold *both***", [{ text: "bold ", bold: true }, { text: "both", bold: true, italic: true }]],
  ])("reads the marks of %j", (text, runs) => {
    expect(inlineRuns(text)).toEqual(runs);
  });
});
