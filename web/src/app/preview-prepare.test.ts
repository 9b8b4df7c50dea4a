import { describe, expect, it, vi } from "vitest";
import { DEFAULT_PREFERENCES } from "../preferences/preferences";
import { createServerSlot } from "../server/server-client";
import { buildEml } from "../exports/build-eml";
import { buildXlsx } from "../exports/build-xlsx";
import { makeExportContext } from "../exports/export-context";
import type { AnswerPreview } from "../exports/answer-preview";
import { initialAppState } from "./app-state";
import { DEFAULT_BRANDING } from "./branding";
import { preparePreview } from "./preview-prepare";

const built = vi.hoisted(() => ({ answer: null as AnswerPreview | null }));
vi.mock("../exports/answer-preview", () => ({ buildAnswerPreview: async () => built.answer }));

const { context } = makeExportContext({ answerText: "", title: "Gloves", companyName: "Acme", appName: "Corvane AI", logoDataUrl: null });
const request = { kind: "answer", key: "answer:p1", promptId: "p1", exportJson: {}, answerText: "", domainName: "Quality" } as const;

async function prepared(format: AnswerPreview["content"]["format"], bytes: Uint8Array) {
  built.answer = { title: "Gloves", kindLabel: "File", content: { format, bytes }, downloads: [], warnings: [], promptId: "p1" };
  const deps = { server: createServerSlot(), state: () => initialAppState(DEFAULT_BRANDING, DEFAULT_PREFERENCES) };
  return preparePreview(request, deps, () => {}, new AbortController().signal);
}

describe("an answer's file in the dock", () => {
  it("shows an e-mail draft with its subject and body", async () => {
    const eml = buildEml({ subject: "More gloves — ünit 3", body: "Please send two boxes." }, context);
    expect((await prepared("eml", eml)).content).toMatchObject({ view: "email", subject: "More gloves — ünit 3", body: expect.stringContaining("Please send two boxes.") });
  });

  it("reads a workbook back into its sheets", async () => {
    const { bytes } = await buildXlsx([{ name: "Stock", rows: [["Gloves", 12]] }], "Gloves", context);
    const content = (await prepared("xlsx", bytes)).content;
    expect(content.view).toBe("sheets");
    expect(content.view === "sheets" && content.sheets.map((sheet) => sheet.name)).toContain("Stock");
  });
});
