// Quick Create: cards that write a file request for the user from a few answers.
import { EXPORT_KINDS, type ExportKind } from "./export-kinds";
import { collapseWhitespace } from "./export-text";

export type ChatMode = "chat" | "mail";

export interface QuickCreateField {
  label: string;
  required: boolean;
}

export interface QuickCreateCard {
  id: string;
  label: string;
  hint: string;
  /** Shown when the domain allows any of these kinds. */
  needs: readonly ExportKind[];
  /** Shown whatever the domain allows. */
  always: boolean;
  request: string;
  mode: ChatMode;
  /** Whether the request ends by asking for a short summary in the chat. */
  closing: boolean;
  fields: readonly QuickCreateField[];
}

export const FIELD_LENGTH = 2_000;
const REQUEST_LENGTH = 20_000;
export const CLOSING_LINE = "Give a short summary in the chat and put the full content in the file.";
const WORD = "a Word document";
const PDF = "a PDF document";

const required = (label: string): QuickCreateField => ({ label, required: true });
const optional = (label: string): QuickCreateField => ({ label, required: false });
const DOCUMENT = ["docx", "pdf"] as const;
const card = (fields: Omit<QuickCreateCard, "always" | "mode" | "closing">): QuickCreateCard => ({
  always: false,
  mode: "chat",
  closing: true,
  ...fields,
});

export const QUICK_CREATE_CARDS: readonly QuickCreateCard[] = [
  card({
    id: "sop", label: "SOP", hint: "Steps, roles and checks for one task", needs: DOCUMENT,
    request: "Prepare a Standard Operating Procedure (SOP) as a Word document",
    fields: [required("Task or process"), optional("Area or equipment"), optional("Safety and quality points")],
  }),
  card({
    id: "logsheet", label: "Logsheet", hint: "A record format to fill in by hand", needs: DOCUMENT,
    request: "Prepare a logsheet (record format) as a Word document",
    fields: [required("What is recorded"), optional("Columns needed"), optional("How often it is filled in")],
  }),
  card({
    id: "checklist", label: "Checklist", hint: "Points to tick off before or after a job", needs: DOCUMENT,
    request: "Prepare a checklist as a Word document",
    fields: [required("Checklist for"), optional("Points to cover")],
  }),
  card({
    id: "manual", label: "Manual", hint: "A guide for users or operators", needs: DOCUMENT,
    request: "Prepare a manual as a Word document",
    fields: [required("Manual for"), optional("Readers"), optional("Topics to cover")],
  }),
  card({
    id: "datasheet", label: "Datasheet", hint: "Key data of a product, material or machine", needs: DOCUMENT,
    request: "Prepare a datasheet as a Word document",
    fields: [required("Product, material or machine"), optional("Data to list")],
  }),
  {
    id: "mail", label: "Write a mail", hint: "An e-mail draft to review and send", needs: ["email"], always: true,
    request: "Write an e-mail", mode: "mail", closing: false,
    fields: [optional("To"), required("Purpose"), optional("Points to include"), optional("Tone")],
  },
  card({
    id: "presentation", label: "Presentation", hint: "Slides with speaker notes", needs: ["pptx"],
    request: "Prepare a PowerPoint presentation",
    fields: [required("Topic"), optional("Audience"), optional("Number of slides")],
  }),
  card({
    id: "excel", label: "Excel sheet", hint: "A table with columns and calculations", needs: ["xlsx"],
    request: "Prepare an Excel sheet",
    fields: [required("What the sheet is for"), optional("Columns"), optional("Calculations")],
  }),
  card({
    id: "chart", label: "Chart", hint: "A bar, line or pie chart of figures", needs: ["chart"],
    request: "Prepare a chart",
    fields: [required("What the chart shows"), optional("Figures"), optional("Bar, line or pie")],
  }),
  card({
    id: "drawing", label: "Drawing", hint: "A process flow with its steps and decisions", needs: ["diagram"],
    request: "Prepare a drawing (process flow diagram)",
    fields: [required("Process"), optional("Steps"), optional("Decisions and branches")],
  }),
];

/** The kinds a domain's newest active policy allows; without one, every kind. */
export function allowedKinds(policyKinds: readonly string[] | undefined): ExportKind[] {
  if (policyKinds === undefined) return [...EXPORT_KINDS];
  return EXPORT_KINDS.filter((kind) => policyKinds.includes(kind));
}

/** The cards offered: administrators see every card, others those their domain's kinds allow. */
export function visibleCards(allowed: readonly ExportKind[], isAdmin: boolean): QuickCreateCard[] {
  return QUICK_CREATE_CARDS.filter(
    (one) => isAdmin || one.always || one.needs.some((kind) => allowed.includes(kind)),
  );
}

/** The file request a card writes from the answers given, field by field. */
export function quickCreateRequest(
  one: QuickCreateCard,
  values: readonly string[],
  allowed: readonly ExportKind[],
): string {
  const asPdf = allowed.includes("pdf") && !allowed.includes("docx");
  const lines = [`${asPdf ? one.request.replace(WORD, PDF) : one.request}.`];
  one.fields.forEach((field, index) => {
    const value = collapseWhitespace(values[index] ?? "");
    if (value !== "") lines.push(`${field.label}: ${value}`);
  });
  if (one.closing) lines.push(CLOSING_LINE);
  // Cut as the chat counts its limit, in UTF-16 units, without leaving half of a pair.
  const text = lines.join("\n").slice(0, REQUEST_LENGTH);
  return /[\ud800-\udbff]$/.test(text) ? text.slice(0, -1) : text;
}

export const QUICK_CREATE_TEXTS = {
  heading: "Quick Create",
  noCards: "Quick Create shows the outputs your domain allows.",
  dialogTitle: (label: string) => `Quick Create: ${label}`,
  dialogIntro: "Answer a few questions. The chat then prepares the file for you to review.",
  start: "Start",
  cancel: "Cancel",
  optional: "(optional)",
  chooseDomainFirst: "Choose the domain to chat in first.",
} as const;
