import { describe, expect, it } from "vitest";
import { inThreadWorker } from "../../tests/export-readers";
import { buildAnswerPreview } from "./answer-preview";
import { createTimedRunner } from "./timed-runner";

describe("an answer's preview", () => {
  it.each([
    ["the described PDF", { type: "pdf", title: "Audit plan", docx: { sections: [{ heading: "Scope" }] } }, "PDF document", "Audit plan 05-01-2026.pdf", "pdf", "PDF document"],
    ["the answer as a Word document", null, "Word document", "Corvane AI answer 05-01-2026.docx", "docx", "Word document"],
  ])("shows %s with its download", async (_name, exportJson, kindLabel, fileName, exportType, filterName) => {
    const preview = await buildAnswerPreview(
      { promptId: "p-1", exportJson, answerText: "Plain answer.", domainName: "Quality" },
      { companyName: "Acme", userDisplayName: "Asha", date: "05-01-2026" },
      { runner: createTimedRunner(inThreadWorker, 60_000) },
    );
    expect(preview).toMatchObject({ kindLabel, promptId: "p-1", warnings: [], content: { format: exportType } });
    expect(preview.downloads).toEqual([{ label: "Download", fileName, bytes: preview.content.bytes, filterName, exportType }]);
  });
});
