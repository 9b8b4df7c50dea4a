import { AppError } from "../host/app-error";

/** A buffered line or an event's data longer than this stops the stream. */
export const MAX_EVENT_CHARS = 12_000_000;

export interface RawEvent {
  name: string;
  data: string;
}

/**
 * Server-sent events from text that arrives in pieces of any size. Complete lines are consumed as they come,
 * so a long answer costs one pass over its text.
 */
export class EventStreamParser {
  /** The unfinished line, in the pieces it came in: joined only once its end arrives. */
  private pending: string[] = [];
  private pendingChars = 0;
  private started = false;
  private name = "";
  private data: string[] = [];
  private dataChars = 0;

  constructor(private readonly dispatch: (event: RawEvent) => void) {}

  /** Feeds the next piece of text; throws "BAD_RESPONSE" when a line or an event's data outgrows the limit. */
  push(text: string): void {
    if (!this.started && text.length > 0) {
      this.started = true;
      if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
    }
    const last = this.pending.at(-1);
    if (!/[\r\n]/.test(text) && !last?.endsWith("\r")) {
      this.hold(text);
      return;
    }
    const input = this.pending.join("") + text;
    this.pending = [];
    this.pendingChars = 0;
    let start = 0;
    // Each kind of line end is searched for again only once passed, so a piece is scanned once.
    let lf = -2;
    let cr = -2;
    for (;;) {
      if (lf !== -1 && lf < start) lf = input.indexOf("\n", start);
      if (cr !== -1 && cr < start) cr = input.indexOf("\r", start);
      const end = cr === -1 ? lf : lf === -1 ? cr : Math.min(cr, lf);
      if (end === -1) break;
      // A CR at the very end may be the first half of CR LF.
      if (end === cr && end === input.length - 1) break;
      this.line(input.slice(start, end));
      start = end + (end === cr && input.charCodeAt(end + 1) === 0x0a ? 2 : 1);
    }
    this.hold(input.slice(start));
  }

  private hold(text: string): void {
    if (text === "") return;
    this.pending.push(text);
    this.pendingChars += text.length;
    if (this.pendingChars > MAX_EVENT_CHARS) throw new AppError("BAD_RESPONSE");
  }

  /** Ends the stream; a lone CR still buffered ends its line. Returns whether an unfinished event remained. */
  finish(): boolean {
    let rest = this.pending.join("");
    this.pending = [];
    this.pendingChars = 0;
    if (rest.endsWith("\r")) {
      this.line(rest.slice(0, -1));
      rest = "";
    }
    return rest !== "" || this.data.length > 0;
  }

  private line(line: string): void {
    if (line === "") {
      if (this.data.length > 0) this.dispatch({ name: this.name || "message", data: this.data.join("\n") });
      this.name = "";
      this.data = [];
      this.dataChars = 0;
      return;
    }
    if (line.startsWith(":")) return;
    const colon = line.indexOf(":");
    const field = colon === -1 ? line : line.slice(0, colon);
    let value = colon === -1 ? "" : line.slice(colon + 1);
    if (value.startsWith(" ")) value = value.slice(1);
    if (field === "event") this.name = value;
    else if (field === "data") {
      this.dataChars += value.length + (this.data.length > 0 ? 1 : 0);
      if (this.dataChars > MAX_EVENT_CHARS) throw new AppError("BAD_RESPONSE");
      this.data.push(value);
    }
  }
}
