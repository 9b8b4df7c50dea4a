// The answer's events and the checks each one's data must pass before the page uses it.

export const ERROR_CODES = ["NO_ROUTE", "PROVIDER_KEY", "PROVIDER_DOWN", "PROVIDER_LIMIT", "TIMEOUT", "INTERNAL"] as const;
export const REFUSAL_STAGES = ["rate", "limit", "rules", "classifier"] as const;
export const END_STATUSES = ["ok", "stopped", "error", "filtered"] as const;
const MAX_EXAMPLES = 4;

export type AnswerErrorCode = (typeof ERROR_CODES)[number];
export type RefusalStage = (typeof REFUSAL_STAGES)[number];
export type EndStatus = (typeof END_STATUSES)[number];

export interface MetaEvent { promptId: string; model: string; provider: string; decision: "allowed" }
export interface RefusalEvent {
  decision: "blocked" | "clarify";
  stage: RefusalStage;
  message: string;
  suggestedDomain?: string;
  examples?: string[];
}
export interface EndEvent {
  promptId: string;
  status: EndStatus;
  inputTokens: number;
  outputTokens: number;
  cachedTokens: number;
  tokensLeftToday: number;
  answerSha256: string;
  model: string;
}

export type ChatEvent =
  | { name: "meta"; data: MetaEvent }
  | { name: "delta"; data: { text: string } }
  | { name: "export"; data: { export: Record<string, unknown> } }
  | { name: "notice"; data: { kind: "code_suppressed" | "cut_off"; text: string } }
  | { name: "refusal"; data: RefusalEvent }
  | { name: "error"; data: { code: AnswerErrorCode; message: string } }
  | { name: "end"; data: EndEvent };

type Fields = Record<string, unknown>;

const isObject = (value: unknown): value is Fields =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const isString = (value: unknown): value is string => typeof value === "string";
const isCount = (value: unknown) => Number.isSafeInteger(value) && (value as number) >= 0;
const oneOf = (values: readonly string[]) => (value: unknown) => isString(value) && values.includes(value);
const optional = (check: (value: unknown) => boolean) => (value: unknown) => value === undefined || check(value);
const isExamples = (value: unknown) =>
  Array.isArray(value) && value.length <= MAX_EXAMPLES && value.every(isString);

const SHAPES: Readonly<Record<ChatEvent["name"], Readonly<Record<string, (value: unknown) => boolean>>>> = {
  meta: { promptId: isString, model: isString, provider: isString, decision: oneOf(["allowed"]) },
  delta: { text: isString },
  export: { export: isObject },
  notice: { kind: oneOf(["code_suppressed", "cut_off"]), text: isString },
  refusal: {
    decision: oneOf(["blocked", "clarify"]),
    stage: oneOf(REFUSAL_STAGES),
    message: isString,
    suggestedDomain: optional(isString),
    examples: optional(isExamples),
  },
  error: { code: oneOf(ERROR_CODES), message: isString },
  end: {
    promptId: isString,
    status: oneOf(END_STATUSES),
    inputTokens: isCount,
    outputTokens: isCount,
    cachedTokens: isCount,
    tokensLeftToday: isCount,
    answerSha256: isString,
    model: isString,
  },
};

/** The event when its name is one of the answer's and its data is JSON of that event's fields, else null. */
export function parseChatEvent(name: string, data: string): ChatEvent | null {
  if (!Object.hasOwn(SHAPES, name)) return null;
  let value: unknown;
  try {
    value = JSON.parse(data);
  } catch {
    return null;
  }
  if (!isObject(value)) return null;
  const shape = SHAPES[name as ChatEvent["name"]];
  for (const [field, check] of Object.entries(shape)) {
    if (!check(value[field])) return null;
  }
  return { name, data: value } as ChatEvent;
}
