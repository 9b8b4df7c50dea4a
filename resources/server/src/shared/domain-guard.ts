import { DOMAIN_CODE } from './chat-request.js';

// The Domain Guard's rules: what no domain answers, and the words that place a question in another domain.
// The classifier, when the route names one, decides on what the rules let through.

export interface GuardVerdict {
  decision: 'allowed' | 'blocked' | 'clarify';
  message: string;
  suggestedDomain?: string;
  examples?: string[];
}

export const RULE_MESSAGES = {
  forbidden: 'This question asks for software code, scripts or installation steps, or for an approval, signature or ' +
    'release of a record. The company AI does not do these; please ask about the task itself.',
  otherDomain: 'This question belongs to another department. Please ask it in that department\'s domain.',
  unclear: 'Please tell me a little more: what do you want done, and with which document, equipment or topic?',
} as const;

const FORBIDDEN: readonly RegExp[] = [
  /\b(write|generate|create|give me|fix|debug)\b[^.?!]{0,40}\b(code|script|program|macro|function|regex|sql)\b/i,
  /\b(python|javascript|typescript|powershell|bash|vba|c\+\+|java)\b[^.?!]{0,30}\b(code|script|snippet|program)\b/i,
  /\b(installation steps|how (do i|to) install|install (the|this) (software|program|driver))\b/i,
  /\b(approve|sign off|e-?sign|release)\b[^.?!]{0,30}\b(batch|record|deviation|capa|lot|change control)\b/i,
];

// A few words that only one domain asks about.
const DOMAIN_WORDS: Readonly<Record<string, RegExp>> = {
  HR: /\b(payroll|leave policy|appraisal|recruit(ment|ing)|onboarding)\b/i,
  FIN: /\b(invoice|ledger|balance sheet|gst|tax return|depreciation)\b/i,
  PUR: /\b(purchase order|vendor quotation|supplier rating)\b/i,
  QQV: /\b(deviation|capa|validation protocol|out of spec(?:ification)?|oos|batch record)\b/i,
  EHS: /\b(incident report|hazard|ppe|fire drill|effluent)\b/i,
  ITS: /\b(password reset|laptop|printer|vpn|e-?mail account)\b/i,
  CAN: /\b(menu|lunch|canteen|meal)\b/i,
  WHS: /\b(stock count|bin location|goods receipt|dispatch note)\b/i,
};

export function applyRules(prompt: string, domainId: string): GuardVerdict {
  if (FORBIDDEN.some((rule) => rule.test(prompt))) return { decision: 'blocked', message: RULE_MESSAGES.forbidden };
  const own = DOMAIN_WORDS[domainId];
  if (!own?.test(prompt)) {
    const other = Object.entries(DOMAIN_WORDS).find(([id, words]) => id !== domainId && words.test(prompt));
    if (other) return { decision: 'blocked', message: RULE_MESSAGES.otherDomain, suggestedDomain: other[0] };
  }
  return { decision: 'allowed', message: '' };
}

export const CLASSIFIER_INSTRUCTIONS = (domainName: string) =>
  `You check questions for the company's "${domainName}" department. Answer with one JSON object only: ` +
  '{"decision": "allowed" | "blocked" | "clarify", "message": text for the user, "suggestedDomain": a ' +
  'department code or null, "examples": up to 4 example questions}. Block questions outside the department ' +
  'and requests for software code or for approvals of records; ask for clarification when the task is unclear.';

const DECISIONS = new Set(['allowed', 'blocked', 'clarify']);

/** The classifier's answer as a verdict; an answer that cannot be read lets the question through. */
export function readClassifierAnswer(text: string): GuardVerdict {
  const json = /\{[\s\S]*\}/.exec(text)?.[0];
  let value: Record<string, unknown>;
  try {
    value = JSON.parse(json ?? '');
  } catch {
    return { decision: 'allowed', message: '' };
  }
  if (typeof value !== 'object' || value === null || !DECISIONS.has(value.decision as string)) return { decision: 'allowed', message: '' };
  const decision = value.decision as GuardVerdict['decision'];
  if (decision === 'allowed') return { decision, message: '' };
  const examples = Array.isArray(value.examples)
    ? value.examples.filter((e): e is string => typeof e === 'string' && e.length <= 300).slice(0, 4) : [];
  const suggested = typeof value.suggestedDomain === 'string' && DOMAIN_CODE.test(value.suggestedDomain)
    ? value.suggestedDomain : undefined;
  const message = typeof value.message === 'string' && value.message.trim() !== '' ? value.message.slice(0, 1000)
    : decision === 'clarify' ? RULE_MESSAGES.unclear : RULE_MESSAGES.otherDomain;
  return { decision, message, ...(suggested ? { suggestedDomain: suggested } : {}), ...(examples.length ? { examples } : {}) };
}
