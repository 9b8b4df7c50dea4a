// The e-mail draft: one plain-text message that a mail program opens as unsent.
import { toBase64 } from "../lib/base64url";
import type { ExportContext } from "./export-context";
import { collapseWhitespace, oneLine } from "./export-text";

const CRLF = "\r\n";
const LINE_LENGTH = 76;
const ENCODED_WORD_LENGTH = 75;
const WORD_START = "=?UTF-8?B?";
const WORD_END = "?=";
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const IST_OFFSET_MS = 330 * 60_000;
const SUBJECT_LENGTH = 200;

export interface EmailDraft {
  subject: string;
  body: string;
}

export function buildEml(email: EmailDraft, context: ExportContext, now: Date = new Date()): Uint8Array {
  // Header values are kept on one line each: a line break in one would start a header of its own.
  const subject = oneLine(collapseWhitespace(email.subject), SUBJECT_LENGTH) || context.title;
  const lines = [
    header("Date", mailDate(now)),
    header("Subject", subject),
    header("Comments", context.stamp.notice),
    "X-Unsent: 1",
    "MIME-Version: 1.0",
    "Content-Type: text/plain; charset=utf-8",
    "Content-Transfer-Encoding: base64",
    "",
    ...base64Lines(new TextEncoder().encode(email.body.replace(/\r\n?|\n/g, CRLF))),
    "",
  ];
  return new TextEncoder().encode(lines.join(CRLF));
}

/** The time at UTC+05:30 in the mail date form, e.g. "Mon, 05 Jan 2026 11:30:00 +0530". */
export function mailDate(now: Date): string {
  const ist = new Date(now.getTime() + IST_OFFSET_MS);
  const two = (n: number) => String(n).padStart(2, "0");
  const time = `${two(ist.getUTCHours())}:${two(ist.getUTCMinutes())}:${two(ist.getUTCSeconds())}`;
  return `${WEEKDAYS[ist.getUTCDay()]}, ${two(ist.getUTCDate())} ${MONTHS[ist.getUTCMonth()]} ${ist.getUTCFullYear()} ${time} +0530`;
}

/** A header line: printable ASCII folded on spaces, anything else as encoded words. */
export function header(name: string, value: string): string {
  if (/^[\x20-\x7e]*$/.test(value)) return fold(`${name}: ${value}`);
  const firstRoom = Math.min(ENCODED_WORD_LENGTH, LINE_LENGTH - name.length - 2);
  return `${name}: ${encodedWords(value, firstRoom).join(`${CRLF} `)}`;
}

/** Breaks before a space wherever a line would pass 76 characters; a word longer than that stays whole. */
function fold(line: string): string {
  const out: string[] = [];
  let rest = line;
  while (rest.length > LINE_LENGTH) {
    const at = rest.lastIndexOf(" ", LINE_LENGTH);
    const cut = at > 0 ? at : rest.indexOf(" ", LINE_LENGTH);
    if (cut <= 0) break;
    out.push(rest.slice(0, cut));
    rest = rest.slice(cut);
  }
  out.push(rest);
  return out.join(CRLF);
}

/**
 * The value's UTF-8 as base64 words of at most 75 characters, never splitting a character; the first word is
 * shorter so that it fits on the line after the header's name.
 */
function encodedWords(value: string, firstRoom: number): string[] {
  const bytesIn = (room: number) => Math.max(4, Math.floor((room - WORD_START.length - WORD_END.length) / 4) * 3);
  const encoder = new TextEncoder();
  const words: number[][] = [];
  let chunk: number[] = [];
  for (const char of value) {
    const bytes = encoder.encode(char);
    if (chunk.length + bytes.length > bytesIn(words.length === 0 ? firstRoom : ENCODED_WORD_LENGTH)) {
      words.push(chunk);
      chunk = [];
    }
    chunk.push(...bytes);
  }
  if (chunk.length > 0 || words.length === 0) words.push(chunk);
  return words.map((bytes) => `${WORD_START}${toBase64(Uint8Array.from(bytes))}${WORD_END}`);
}

function base64Lines(bytes: Uint8Array): string[] {
  const text = toBase64(bytes);
  const lines: string[] = [];
  for (let start = 0; start < text.length; start += LINE_LENGTH) lines.push(text.slice(start, start + LINE_LENGTH));
  return lines;
}
