import PostalMime, { decodeWords } from "postal-mime";
import { describe, expect, it } from "vitest";
import { buildEml } from "./build-eml";
import { makeExportContext } from "./export-context";

const NOW = new Date("2026-01-04T20:15:09Z"); // Monday 01:45:09 at UTC+05:30
const { context } = makeExportContext({ answerText: "", title: "Draft" }, NOW);
const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

describe("e-mail drafts", () => {
  it("reads back as an unsent plain-text message with its subject, notice and body", async () => {
    const body = "Dear team,\n\nthe audit moves to Thursday — plan for it.\r\nThanks";
    const subject = "Audit schedule für Qualität — neue Termine und Räume für die Prüfung im Werk 4";
    const bytes = buildEml({ subject, body }, context, NOW);
    const mail = await PostalMime.parse(bytes.slice().buffer);
    expect(mail.subject).toBe(subject);
    expect(mail.text?.replace(/\r\n/g, "\n")).toBe("Dear team,\n\nthe audit moves to Thursday — plan for it.\nThanks");
    expect(decodeWords(mail.headers.find((h) => h.key === "comments")?.value ?? "")).toBe("AI-assisted draft — review before use");
    expect(mail.headers.find((h) => h.key === "x-unsent")?.value).toBe("1");
    const raw = text(bytes);
    expect(raw.startsWith("Date: Mon, 05 Jan 2026 01:45:09 +0530\r\n")).toBe(true);
    expect(raw).toMatch(/\r\n\r\n[A-Za-z0-9+/=\r\n]+\r\n$/);
    for (const line of raw.split("\r\n")) expect(line.length).toBeLessThanOrEqual(76);
    // Every encoded word stays within 75 characters.
    for (const word of raw.match(/=\?UTF-8\?B\?[^?]*\?=/g) ?? []) expect(word.length).toBeLessThanOrEqual(75);
    expect(raw.split("\r\n").every((line) => !/[^\x20-\x7e]/.test(line))).toBe(true);
  });

  it("folds long ASCII subjects on spaces and keeps line breaks out of the headers", async () => {
    const subject = "Weekly plan ".repeat(12).trim();
    const raw = text(buildEml({ subject: `${subject}\r\nBcc: someone@example.com`, body: "x" }, context, NOW));
    const headerBlock = raw.slice(0, raw.indexOf("\r\n\r\n"));
    expect(headerBlock).not.toMatch(/^Bcc:/m);
    expect(headerBlock.split("\r\n").filter((line) => line.startsWith(" ")).length).toBeGreaterThan(0);
    const mail = await PostalMime.parse(raw);
    expect(mail.subject).toBe(`${subject} Bcc: someone@example.com`);
  });
});
