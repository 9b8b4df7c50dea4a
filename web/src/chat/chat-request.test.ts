import { describe, expect, it } from "vitest";
import { AppError } from "../host/app-error";
import { chatRequestBody, LIMITS, type ChatRequest } from "./chat-request";
import { DOMAIN_CODES } from "./domains";

const base = (): ChatRequest => ({
  conversationId: "c1", sessionId: "s1", domainId: "QQV", prompt: "Why did batch 7 fail?",
  history: [{ role: "user", text: "hi" }, { role: "assistant", text: "hello", sha256: "0".repeat(64) }],
  documents: [{ uploadId: "u1", name: "sop-12.txt", text: "…" }],
  images: [{ uploadId: "u2", mediaType: "image/png", base64: "iVBORw0KGgo=" }],
  fileRequest: false, mode: "chat",
});

const many = <T>(count: number, item: T): T[] => Array.from({ length: count }, () => item);

describe("the chat request", () => {
  it("is sent as JSON when it keeps its limits, at the limits too", () => {
    const request = { ...base(), prompt: "x".repeat(LIMITS.promptChars), history: many(40, { role: "user" as const, text: "q" }) };
    expect(chatRequestBody(request, DOMAIN_CODES)).toBe(JSON.stringify(request));
  });

  const refused: [string, (request: ChatRequest) => ChatRequest][] = [
    ["an empty prompt", (r) => ({ ...r, prompt: "" })],
    ["a prompt of 20,001 characters", (r) => ({ ...r, prompt: "x".repeat(20_001) })],
    ["41 history turns", (r) => ({ ...r, history: many(41, { role: "user", text: "q" }) })],
    ["a history turn of another role", (r) => ({ ...r, history: [{ role: "system" as "user", text: "q" }] })],
    ["a history text over 512,000 characters", (r) => ({ ...r, history: [{ role: "user", text: "x".repeat(512_001) }] })],
    ["11 documents", (r) => ({ ...r, documents: many(11, { uploadId: "u", name: "a", text: "" }) })],
    ["a document without a name", (r) => ({ ...r, documents: [{ uploadId: "u", name: "", text: "" }] })],
    ["11 images", (r) => ({ ...r, images: many(11, r.images[0]) })],
    ["an image of another type", (r) => ({ ...r, images: [{ ...r.images[0], mediaType: "image/gif" as "image/png" }] })],
    ["an image that is not base64", (r) => ({ ...r, images: [{ ...r.images[0], base64: "a-b_" }] })],
    ["an unknown domain", (r) => ({ ...r, domainId: "XYZ" })],
    ["an unknown mode", (r) => ({ ...r, mode: "poem" as "chat" })],
    ["more than 6,291,456 bytes", (r) => ({ ...r, documents: many(4, { uploadId: "u", name: "a", text: "é".repeat(900_000) }) })],
  ];
  it.each(refused)("refuses %s with BAD_REQUEST", (_name, change) => {
    const body = chatRequestBody(change(base()), DOMAIN_CODES);
    expect(body).toBeInstanceOf(AppError);
    expect((body as AppError).code).toBe("BAD_REQUEST");
  });
});
