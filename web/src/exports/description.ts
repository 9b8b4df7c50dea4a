// The document description an answer may carry, checked against its limits before anything is built from it.
import { EXPORT_KINDS, sectionOf, type ExportKind } from "./export-kinds";
import { SECTION_REQUIRED, SERIES_LENGTH } from "./export-texts";

export const MAX_DESCRIPTION_JSON_LENGTH = 10_000_000;
const MAX_TEXT = 20_000;
const MAX_ISSUES = 20;

export type TableCell = string | number;
export interface DocxTable {
  headers?: string[];
  rows?: TableCell[][];
}
export interface DocxSection {
  heading?: string;
  paragraphs?: string[];
  bullets?: string[];
  table?: DocxTable;
}
export type SheetCell = string | number | boolean | null;
export interface XlsxSheet {
  name: string;
  columns?: { header: string; width?: number }[];
  rows: SheetCell[][];
  formulas?: { cell: string; formula: string }[];
}
export interface PptxSlide {
  title: string;
  bullets?: string[];
  notes?: string;
}
export interface ChartSection {
  kind: "bar" | "line" | "pie";
  labels: string[];
  series: { name: string; values: number[] }[];
}

export interface ExportDescription {
  type: ExportKind;
  title: string;
  docx?: { sections: DocxSection[] };
  xlsx?: { sheets: XlsxSheet[] };
  pptx?: { slides: PptxSlide[] };
  chart?: ChartSection;
  diagram?: { mermaid: string };
  email?: { subject: string; body: string };
}

export type DescriptionCheck =
  | { ok: true; description: ExportDescription }
  | { ok: false; code: "INVALID_JSON" | "INVALID_SCHEMA"; issues: string[] };

type Path = readonly (string | number)[];
type Check = (value: unknown, path: Path) => boolean;

class Issues {
  readonly list: string[] = [];
  add(path: Path, message: string): false {
    if (this.list.length < MAX_ISSUES) this.list.push(`${path.length === 0 ? "(root)" : path.join(".")}: ${message}`);
    return false;
  }
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** A description given as a value or as JSON text, checked; never throws. */
export function checkDescription(input: unknown): DescriptionCheck {
  let value = input;
  if (typeof input === "string") {
    if (input.length > MAX_DESCRIPTION_JSON_LENGTH) {
      return { ok: false, code: "INVALID_JSON", issues: ["(root): the text is longer than 10,000,000 characters"] };
    }
    try {
      value = JSON.parse(input);
    } catch {
      return { ok: false, code: "INVALID_JSON", issues: ["(root): the text is not JSON"] };
    }
  }
  const issues = new Issues();
  return describe(issues)(value, []) && issues.list.length === 0
    ? { ok: true, description: value as ExportDescription }
    : { ok: false, code: "INVALID_SCHEMA", issues: issues.list };
}

function describe(issues: Issues): Check {
  const text = (min: number, max: number): Check => (value, path) => {
    if (typeof value !== "string") return issues.add(path, "must be a text");
    if (value.length < min || value.length > max) {
      return issues.add(path, min > 0 ? `must be ${min} to ${max} characters long` : `must be at most ${max} characters long`);
    }
    return true;
  };
  const anyText = text(0, MAX_TEXT);
  const number: Check = (value, path) =>
    (typeof value === "number" && Number.isFinite(value)) || issues.add(path, "must be a number");
  const oneOf = (options: readonly unknown[]): Check => (value, path) =>
    options.includes(value) || issues.add(path, `must be one of ${options.map((o) => JSON.stringify(o)).join(", ")}`);
  const either = (checks: Check[], message: string): Check => (value, path) =>
    checks.some((check) => silently(check, value, path)) || issues.add(path, message);
  // A check run only to learn whether it passes: its issues are not reported.
  const silently = (check: Check, value: unknown, path: Path) => {
    const kept = issues.list.length;
    const passed = check(value, path);
    issues.list.length = Math.min(issues.list.length, kept);
    return passed;
  };
  const list = (item: Check, min: number, max: number): Check => (value, path) => {
    if (!Array.isArray(value)) return issues.add(path, "must be a list");
    if (value.length < min || value.length > max) {
      return issues.add(path, min > 0 ? `must hold ${min} to ${max} entries` : `must hold at most ${max} entries`);
    }
    let passed = true;
    for (let index = 0; index < value.length; index += 1) {
      // Once the report is full, one more failure is all that is needed.
      if (!item(value[index], [...path, index])) {
        passed = false;
        if (issues.list.length >= MAX_ISSUES) break;
      }
    }
    return passed;
  };
  const object = (fields: Record<string, { check: Check; optional?: boolean }>): Check => (value, path) => {
    if (!isRecord(value)) return issues.add(path, "must be an object");
    let passed = true;
    for (const [key, { check, optional }] of Object.entries(fields)) {
      const field = value[key];
      if (field === undefined) {
        if (!optional) passed = issues.add([...path, key], "is required");
      } else if (!check(field, [...path, key])) passed = false;
    }
    return passed;
  };
  const required = (check: Check) => ({ check });
  const optional = (check: Check) => ({ check, optional: true });

  const sheetName: Check = (value, path) =>
    text(1, 31)(value, path) &&
    (!/[:\\/?*[\]]/.test(value as string) || issues.add(path, 'must not hold any of : \\ / ? * [ ]'));
  const cellAddress: Check = (value, path) =>
    (typeof value === "string" && /^[A-Z]{1,3}[1-9][0-9]{0,6}$/.test(value)) ||
    issues.add(path, "must be a cell such as B7");
  const formula: Check = (value, path) =>
    (anyText(value, path) && (value as string).startsWith("=")) || issues.add(path, 'must begin with "="');
  const width: Check = (value, path) =>
    (number(value, path) && (value as number) >= 1 && (value as number) <= 255) || issues.add(path, "must be 1 to 255");

  const sections: Record<Exclude<ExportKind, "pdf">, Check> = {
    docx: object({
      sections: required(
        list(
          object({
            heading: optional(anyText),
            paragraphs: optional(list(anyText, 0, 1_000)),
            bullets: optional(list(anyText, 0, 1_000)),
            table: optional(
              object({
                headers: optional(list(anyText, 0, 200)),
                rows: optional(list(list(either([anyText, number], "must be a text or a number"), 0, 200), 0, 5_000)),
              }),
            ),
          }),
          1,
          200,
        ),
      ),
    }),
    xlsx: object({
      sheets: required(
        list(
          object({
            name: required(sheetName),
            columns: optional(list(object({ header: required(anyText), width: optional(width) }), 0, 200)),
            rows: required(
              list(
                list(
                  either(
                    [(value) => value === null || typeof value === "boolean", anyText, number],
                    "must be a text, a number, true, false or null",
                  ),
                  0,
                  200,
                ),
                0,
                5_000,
              ),
            ),
            formulas: optional(list(object({ cell: required(cellAddress), formula: required(formula) }), 0, 5_000)),
          }),
          1,
          200,
        ),
      ),
    }),
    pptx: object({
      slides: required(
        list(object({ title: required(anyText), bullets: optional(list(anyText, 0, 1_000)), notes: optional(anyText) }), 1, 200),
      ),
    }),
    chart: (value, path) =>
      object({
        kind: required(oneOf(["bar", "line", "pie"])),
        labels: required(list(anyText, 1, 1_000)),
        series: required(list(object({ name: required(anyText), values: required(list(number, 0, 1_000)) }), 1, 50)),
      })(value, path) && seriesMatchLabels(value as ChartSection, path),
    diagram: object({ mermaid: required(text(1, MAX_TEXT)) }),
    email: object({ subject: required(text(1, 200)), body: required(anyText) }),
  };
  const seriesMatchLabels = (chart: ChartSection, path: Path) => {
    let passed = true;
    chart.series.forEach((series, index) => {
      if (series.values.length !== chart.labels.length) passed = issues.add([...path, "series", index, "values"], SERIES_LENGTH);
    });
    return passed;
  };

  return (value, path) => {
    if (!object({ type: required(oneOf(EXPORT_KINDS)), title: required(text(1, 200)) })(value, path)) return false;
    const record = value as Record<string, unknown>;
    const wanted = sectionOf(record.type as ExportKind);
    let passed = true;
    for (const section of Object.keys(sections) as (keyof typeof sections)[]) {
      const present = record[section] !== undefined;
      if (section === wanted) {
        passed = (present ? sections[section](record[section], [...path, section]) : issues.add([...path, section], SECTION_REQUIRED)) && passed;
      } else if (present) {
        passed = issues.add([...path, section], "only the section for this type may be given");
      }
    }
    return passed;
  };
}
