import { describe, expect, it } from "vitest";
import { checkDescription, MAX_DESCRIPTION_JSON_LENGTH } from "./description";

const text = (length: number) => "x".repeat(length);
const many = <T>(count: number, item: (index: number) => T) => Array.from({ length: count }, (_, index) => item(index));

const BASE: Record<string, Record<string, unknown>> = {
  docx: { type: "docx", title: "Plan", docx: { sections: [{ heading: "One", paragraphs: ["a"] }] } },
  pdf: { type: "pdf", title: "Plan", docx: { sections: [{ bullets: ["a"] }] } },
  xlsx: { type: "xlsx", title: "Plan", xlsx: { sheets: [{ name: "Data", rows: [["a", 1, true, null]] }] } },
  pptx: { type: "pptx", title: "Plan", pptx: { slides: [{ title: "One" }] } },
  chart: { type: "chart", title: "Plan", chart: { kind: "bar", labels: ["a", "b"], series: [{ name: "s", values: [1, 2] }] } },
  diagram: { type: "diagram", title: "Plan", diagram: { mermaid: "graph TD; A-->B" } },
  email: { type: "email", title: "Plan", email: { subject: "Hello", body: "" } },
};

// The cases reach deep into a description to change it, so it is typed loosely here.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Loose = Record<string, any>;
const with_ = (kind: string, change: (d: Loose) => void) => {
  const description = structuredClone(BASE[kind]) as Loose;
  change(description);
  return description;
};

describe("document descriptions", () => {
  it.each(Object.keys(BASE))("accepts a small %s description", (kind) => {
    expect(checkDescription(BASE[kind])).toMatchObject({ ok: true });
  });

  // [name, description, the issue it gives or null when it passes]
  const CASES: [string, Record<string, unknown>, string | null][] = [
    ["a title of 200 characters", with_("docx", (d) => (d.title = text(200))), null],
    ["a title of 201 characters", with_("docx", (d) => (d.title = text(201))), "title: must be 1 to 200 characters long"],
    ["an empty title", with_("docx", (d) => (d.title = "")), "title: must be 1 to 200 characters long"],
    ["an unknown type", with_("docx", (d) => (d.type = "odt")), "type: must be one of"],
    ["no section for the type", with_("docx", (d) => delete d.docx), "docx: the section for this type is required"],
    ["a pdf with an xlsx section", with_("pdf", (d) => (d.xlsx = BASE.xlsx.xlsx)), "xlsx: only the section for this type"],
    ["200 sections", with_("docx", (d) => (d.docx.sections = many(200, () => ({})))), null],
    ["201 sections", with_("docx", (d) => (d.docx.sections = many(201, () => ({})))), "docx.sections: must hold 1 to 200 entries"],
    ["no sections", with_("docx", (d) => (d.docx.sections = [])), "docx.sections: must hold 1 to 200 entries"],
    ["1,000 paragraphs", with_("docx", (d) => (d.docx.sections[0].paragraphs = many(1_000, () => "p"))), null],
    ["1,001 bullets", with_("docx", (d) => (d.docx.sections[0].bullets = many(1_001, () => "b"))), "docx.sections.0.bullets: must hold at most 1000 entries"],
    ["a text of 20,000 characters", with_("docx", (d) => (d.docx.sections[0].paragraphs = [text(20_000)])), null],
    ["a text of 20,001 characters", with_("docx", (d) => (d.docx.sections[0].heading = text(20_001))), "docx.sections.0.heading: must be at most 20000 characters long"],
    ["a table at its limits", with_("docx", (d) => (d.docx.sections[0].table = { headers: many(200, String), rows: [...many(4_999, () => [1]), many(200, () => "c")] })), null],
    ["201 headers", with_("docx", (d) => (d.docx.sections[0].table = { headers: many(201, String) })), "docx.sections.0.table.headers: must hold at most 200 entries"],
    ["5,001 rows", with_("docx", (d) => (d.docx.sections[0].table = { rows: many(5_001, () => []) })), "docx.sections.0.table.rows: must hold at most 5000 entries"],
    ["a row of 201 cells", with_("docx", (d) => (d.docx.sections[0].table = { rows: [many(201, () => 1)] })), "docx.sections.0.table.rows.0: must hold at most 200 entries"],
    ["a table cell that is true", with_("docx", (d) => (d.docx.sections[0].table = { rows: [["a", true]] })), "docx.sections.0.table.rows.0.1: must be a text or a number"],
    ["a sheet name of 31 characters", with_("xlsx", (d) => (d.xlsx.sheets[0].name = text(31))), null],
    ["a sheet name of 32 characters", with_("xlsx", (d) => (d.xlsx.sheets[0].name = text(32))), "xlsx.sheets.0.name: must be 1 to 31 characters long"],
    ["a sheet name with a bracket", with_("xlsx", (d) => (d.xlsx.sheets[0].name = "Q[1]")), "xlsx.sheets.0.name: must not hold"],
    ["column widths 1 and 255", with_("xlsx", (d) => (d.xlsx.sheets[0].columns = [{ header: "a", width: 1 }, { header: "b", width: 255 }])), null],
    ["a column width of 256", with_("xlsx", (d) => (d.xlsx.sheets[0].columns = [{ header: "a", width: 256 }])), "xlsx.sheets.0.columns.0.width: must be 1 to 255"],
    ["a sheet cell that is an object", with_("xlsx", (d) => (d.xlsx.sheets[0].rows = [[{}]])), "xlsx.sheets.0.rows.0.0: must be a text, a number, true, false or null"],
    ["a formula in XFD9999999", with_("xlsx", (d) => (d.xlsx.sheets[0].formulas = [{ cell: "XFD9999999", formula: "=1" }])), null],
    ["a formula in A01", with_("xlsx", (d) => (d.xlsx.sheets[0].formulas = [{ cell: "A01", formula: "=1" }])), "xlsx.sheets.0.formulas.0.cell: must be a cell"],
    ["a formula in A10000000", with_("xlsx", (d) => (d.xlsx.sheets[0].formulas = [{ cell: "A10000000", formula: "=1" }])), "xlsx.sheets.0.formulas.0.cell: must be a cell"],
    ["a formula in AAAA1", with_("xlsx", (d) => (d.xlsx.sheets[0].formulas = [{ cell: "AAAA1", formula: "=1" }])), "xlsx.sheets.0.formulas.0.cell: must be a cell"],
    ["a formula without its =", with_("xlsx", (d) => (d.xlsx.sheets[0].formulas = [{ cell: "A1", formula: "SUM(A2:A3)" }])), 'xlsx.sheets.0.formulas.0.formula: must begin with "="'],
    ["201 slides", with_("pptx", (d) => (d.pptx.slides = many(201, () => ({ title: "s" })))), "pptx.slides: must hold 1 to 200 entries"],
    ["a chart of kind area", with_("chart", (d) => (d.chart.kind = "area")), "chart.kind: must be one of"],
    ["1,001 labels", with_("chart", (d) => (d.chart.labels = many(1_001, String))), "chart.labels: must hold 1 to 1000 entries"],
    ["51 series", with_("chart", (d) => (d.chart.series = many(51, () => ({ name: "s", values: [1, 2] })))), "chart.series: must hold 1 to 50 entries"],
    ["a series short of one value", with_("chart", (d) => (d.chart.series[0].values = [1])), "chart.series.0.values: every series needs one value per label"],
    ["a value that is not finite", with_("chart", (d) => (d.chart.series[0].values = [1, "2"])), "chart.series.0.values.1: must be a number"],
    ["an empty drawing", with_("diagram", (d) => (d.diagram.mermaid = "")), "diagram.mermaid: must be 1 to 20000 characters long"],
    ["a subject of 201 characters", with_("email", (d) => (d.email.subject = text(201))), "email.subject: must be 1 to 200 characters long"],
  ];

  it.each(CASES)("%s", (_name, description, issue) => {
    const check = checkDescription(description);
    if (issue === null) {
      expect(check).toMatchObject({ ok: true });
    } else {
      expect(check).toMatchObject({ ok: false, code: "INVALID_SCHEMA" });
      expect(check.ok ? [] : check.issues).toEqual([expect.stringContaining(issue)]);
    }
  });

  it("names the whole description as (root) and reports at most 20 issues", () => {
    expect(checkDescription([])).toEqual({ ok: false, code: "INVALID_SCHEMA", issues: ["(root): must be an object"] });
    const noisy = with_("docx", (d) => (d.docx.sections = many(30, () => ({ heading: 1 }))));
    const check = checkDescription(noisy);
    expect(check.ok ? [] : check.issues).toHaveLength(20);
    expect(check.ok ? [] : check.issues[19]).toBe("docx.sections.19.heading: must be a text");
  });

  it("reads JSON text up to 10,000,000 characters", () => {
    const json = JSON.stringify(BASE.pdf);
    const padded = json + " ".repeat(MAX_DESCRIPTION_JSON_LENGTH - json.length);
    expect(checkDescription(padded)).toMatchObject({ ok: true, description: { type: "pdf" } });
    expect(checkDescription(padded + " ")).toMatchObject({ ok: false, code: "INVALID_JSON" });
    expect(checkDescription('{"type": "docx",')).toMatchObject({ ok: false, code: "INVALID_JSON" });
  });
});
