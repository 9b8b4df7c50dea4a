import { describe, expect, it } from "vitest";
import { inThreadWorker } from "../../tests/export-readers";
import { buildAnswerPreview } from "./answer-preview";
import { createTimedRunner } from "./timed-runner";

describe("an answer's preview", () => {
  it.each([
    ["the described PDF", { type: "pdf", title: "Audit plan", docx: { sections: [{ heading: "Scope" }] } }, "PDF document", "Audit plan 05-01-2026.pdf", "pdf", "PDF document", "Download", []],
    ["the answer as a Word document", null, "Word document", "Corvane AI answer 05-01-2026.docx", "docx", "Word document", "Download", []],
    ["a chart", { type: "chart", title: "Yield", chart: { kind: "line", labels: ["a"], series: [{ name: "s", values: [1] }] } }, "Chart", "Yield 05-01-2026.svg", "svg", "SVG image", "Download SVG", ["A PNG copy cannot be made here; the SVG file is available."]],
  ])("shows %s with its download", async (_name, exportJson, kindLabel, fileName, exportType, filterName, label, warnings) => {
    const preview = await buildAnswerPreview(
      { promptId: "p-1", exportJson, answerText: "Plain answer.", domainName: "Quality" },
      { companyName: "Acme", userDisplayName: "Asha", date: "05-01-2026" },
      { runner: createTimedRunner(inThreadWorker, 60_000) },
    );
    expect(preview).toMatchObject({ kindLabel, promptId: "p-1", warnings, content: { format: exportType } });
    expect(preview.downloads).toEqual([{ label, fileName, bytes: preview.content.bytes, filterName, exportType }]);
  });
});
