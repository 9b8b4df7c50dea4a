import { AppError } from "../host/app-error";
import { BAD_REQUEST_MESSAGE } from "./chat-texts";

// The chat request's form and limits, checked before anything is sent.

export const LIMITS = {
  promptChars: 20_000,
  historyTurns: 40,
  historyTextChars: 512_000,
  documents: 10,
  documentNameChars: 255,
  documentTextChars: 2_000_000,
  images: 10,
  imageBase64Chars: 14_000_000,
  requestBytes: 6_291_456,
} as const;

export const CONTINUE_PROMPT = "Continue exactly where you stopped.";

export interface HistoryTurn { role: "user" | "assistant"; text: string; sha256?: string }
export interface ChatDocument { uploadId: string; name: string; text: string }
export interface ChatImage { uploadId: string; mediaType: "image/png" | "image/jpeg"; base64: string }

export interface ChatRequest {
  conversationId: string;
  sessionId: string;
  domainId?: string;
  prompt: string;
  history: HistoryTurn[];
  documents: ChatDocument[];
  images: ChatImage[];
  fileRequest: boolean;
  continueFrom?: string;
  mode?: "chat" | "mail";
}

const BASE64 = /^[A-Za-z0-9+/]+={0,2}$/;
const SHA256 = /^[0-9a-f]{64}$/;

const isId = (value: unknown) => typeof value === "string" && value.length >= 1 && value.length <= 128;
const within = (value: unknown, min: number, max: number) =>
  typeof value === "string" && value.length >= min && value.length <= max;

function isTurn(turn: HistoryTurn): boolean {
  return (turn.role === "user" || turn.role === "assistant") && within(turn.text, 0, LIMITS.historyTextChars) &&
    (turn.sha256 === undefined || SHA256.test(turn.sha256));
}

const isDocument = (doc: ChatDocument) =>
  isId(doc.uploadId) && within(doc.name, 1, LIMITS.documentNameChars) && within(doc.text, 0, LIMITS.documentTextChars);

const isImage = (image: ChatImage) =>
  isId(image.uploadId) && (image.mediaType === "image/png" || image.mediaType === "image/jpeg") &&
  within(image.base64, 1, LIMITS.imageBase64Chars) && BASE64.test(image.base64);

function fitsSchema(request: ChatRequest, domains: readonly string[]): boolean {
  return isId(request.conversationId) && isId(request.sessionId) &&
    (request.domainId === undefined || domains.includes(request.domainId)) &&
    within(request.prompt, 1, LIMITS.promptChars) &&
    request.history.length <= LIMITS.historyTurns && request.history.every(isTurn) &&
    request.documents.length <= LIMITS.documents && request.documents.every(isDocument) &&
    request.images.length <= LIMITS.images && request.images.every(isImage) &&
    typeof request.fileRequest === "boolean" &&
    (request.continueFrom === undefined || isId(request.continueFrom)) &&
    (request.mode === undefined || request.mode === "chat" || request.mode === "mail");
}

/** The request's body, or "BAD_REQUEST" when it breaks its form or is larger than the server takes. */
export function chatRequestBody(request: ChatRequest, domains: readonly string[]): string | AppError {
  if (!fitsSchema(request, domains)) return new AppError("BAD_REQUEST", BAD_REQUEST_MESSAGE);
  const body = JSON.stringify(request);
  // Cheap bound first: no character takes more than three UTF-8 bytes in a JSON text.
  if (body.length * 3 > LIMITS.requestBytes && new TextEncoder().encode(body).length > LIMITS.requestBytes) {
    return new AppError("BAD_REQUEST", BAD_REQUEST_MESSAGE);
  }
  return body;
}
