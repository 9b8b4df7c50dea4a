// Markdown blocks built line by line: a finished line is never looked at again, so an answer streamed in
// many pieces costs about what it costs in one.

export type Block =
  | { kind: "heading"; level: number; text: string }
  | { kind: "paragraph"; lines: string[] }
  | { kind: "quote"; lines: string[] }
  | { kind: "list"; ordered: boolean; start: number; items: string[] }
  | { kind: "code"; language: string; lines: string[] }
  | { kind: "rule" };

const HEADING = /^ {0,3}(#{1,6})(?:[ \t]+(.*?))?[ \t#]*$/;
const FENCE = /^ {0,3}(`{3,}|~{3,})[ \t]*([^`\s]*)/;
const RULE = /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$/;
const BULLET = /^ {0,3}[-*+][ \t]+(.*)$/;
const ORDERED = /^ {0,3}(\d{1,9})[.)][ \t]+(.*)$/;
const QUOTE = /^ {0,3}>[ ]?(.*)$/;
const CONTINUATION = /^(?: {2,}|\t)(.*)$/;

export class BlockBuilder {
  /** The block that later lines may still extend. */
  open: Block | null = null;
  private fence = "";

  constructor(private readonly onClosed: (block: Block) => void) {}

  addLine(line: string): void {
    const open = this.open;
    if (open?.kind === "code") {
      const closing = line.trimStart();
      if (closing.startsWith(this.fence) && closing.slice(this.fence.length).trim() === "" &&
          line.length - closing.length <= 3) this.close();
      else open.lines.push(line);
      return;
    }
    if (line.trim() === "") {
      this.close();
      return;
    }
    const fence = FENCE.exec(line);
    if (fence) return this.start({ kind: "code", language: fence[2], lines: [] }, fence[1]);
    if (RULE.test(line)) {
      this.close();
      this.onClosed({ kind: "rule" });
      return;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      this.close();
      this.onClosed({ kind: "heading", level: heading[1].length, text: heading[2] ?? "" });
      return;
    }
    const bullet = BULLET.exec(line);
    const ordered = ORDERED.exec(line);
    if (bullet || ordered) {
      const isOrdered = ordered !== null;
      const text = ordered ? ordered[2] : (bullet as RegExpExecArray)[1];
      if (open?.kind === "list" && open.ordered === isOrdered) open.items.push(text);
      else this.start({ kind: "list", ordered: isOrdered, start: ordered ? Number(ordered[1]) : 1, items: [text] });
      return;
    }
    const quote = QUOTE.exec(line);
    if (quote) {
      if (open?.kind === "quote") open.lines.push(quote[1]);
      else this.start({ kind: "quote", lines: [quote[1]] });
      return;
    }
    if (open?.kind === "list") {
      const continued = CONTINUATION.exec(line);
      if (continued) {
        open.items[open.items.length - 1] += ` ${continued[1].trim()}`;
        return;
      }
    }
    if (open?.kind === "paragraph" || open?.kind === "quote") open.lines.push(line.trim());
    else this.start({ kind: "paragraph", lines: [line.trim()] });
  }

  /** Ends the open block, as a blank line or the end of the text does. */
  close(): void {
    const open = this.open;
    this.open = null;
    if (open) this.onClosed(open);
  }

  private start(block: Block, fence = ""): void {
    this.close();
    this.open = block;
    this.fence = fence;
  }
}
