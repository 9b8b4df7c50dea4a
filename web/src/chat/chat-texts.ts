import { messageOfCode } from "../host/error-codes";

// The chat's own texts, as the users read them.

export const BAD_REQUEST_MESSAGE = "The request was not accepted. Please try again.";

export const CALL_FAILURE_MESSAGES: Readonly<Record<string, string>> = {
  FORBIDDEN: "AI is not available for this department. Please contact your Administrator.",
  BAD_SIGNATURE: "Your session has ended. Please sign in again.",
  BAD_REQUEST: BAD_REQUEST_MESSAGE,
};

export const ANSWER_ERROR_MESSAGES: Readonly<Record<string, string>> = {
  NO_ROUTE: "AI is not set up for this department yet. Please contact your Administrator.",
  PROVIDER_KEY: "Key rejected — contact your Administrator.",
  PROVIDER_DOWN: "AI service not responding — try again.",
  PROVIDER_LIMIT: "The AI provider is busy or your company's provider credit is used up — try again later.",
  TIMEOUT: "The answer took too long and was stopped. Try a shorter question.",
};

export const REFUSAL_MESSAGES = {
  rate: "You are sending questions very quickly. Please wait a minute and try again.",
  dailyLimit: "You have reached today's AI limit. It resets at midnight, or ask your Administrator.",
  dailyLimitWithFiles:
    "This question and the files attached to this chat do not fit in today's AI limit. The files go with every " +
    "question: remove the ones you no longer need, or start a New chat, and ask again.",
  monthlyBudget: "Your company's monthly AI budget has been reached. Please contact your Administrator.",
  stillUnclear:
    "I still could not tell what you need. Please describe the task in one sentence: what you want done, and " +
    "with which document, equipment or topic.",
  mailRefused:
    "I can’t draft this mail. Mail drafts follow the same company rules as every chat: no software code, " +
    "scripts or installation steps, and no approvals, signatures or releases of records. Please change the " +
    "request, or start a New chat for other questions.",
} as const;

export const SCREEN_TEXTS = {
  recentPrompts: "Recent prompts",
  domain: "Domain",
  chooseDomain: "Choose a domain",
  newChat: "New chat",
  question: "Your question",
  placeholder: "Ask a question in your department's domain",
  send: "Send",
  stop: "Stop",
  continue: "Continue",
  stopped: "You stopped this answer.",
  chooseDomainFirst: "Choose the domain to chat in first.",
  askIn: (name: string) => `Ask in ${name}`,
  examples: "For example:",
  empty: "Ask a question to start a chat.",
  mailMode: "Write a mail",
  attach: "Attach a file",
  attachments: "Files sent with every question of this chat",
  preview: "Preview",
  remove: (name: string) => `Remove ${name}`,
  tooManyFiles: "A chat can carry at most 10 documents and 10 images. Remove one first, or start a New chat.",
  filesTooLarge:
    "This file does not fit into a question together with the files already attached (at most 6 MB in all). " +
    "Remove one first, or start a New chat.",
  unreadableFile:
    "This file was uploaded, but it cannot go with your questions: no text could be read from it, or it is " +
    "larger than a question can carry.",
  downloadWord: "Download as Word",
  answerFile: "The file from this answer",
  openFile: (title: string) => `Open ${title} in the preview`,
  count: (used: number, limit: number) => `${used.toLocaleString("en-US")} / ${limit.toLocaleString("en-US")}`,
} as const;

/** What the user reads for an answer that ended with `code`. */
export function answerFailureMessage(code: string): string {
  return ANSWER_ERROR_MESSAGES[code] ?? CALL_FAILURE_MESSAGES[code] ?? messageOfCode(code);
}
