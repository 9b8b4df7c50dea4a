import { BlockBuilder, type Block } from "./blocks";
import { parseInline, type Inline } from "./inline";

// Markdown made into elements of a fixed set of tags with text nodes only: nothing in an answer becomes
// markup, and a link is shown as its text with its address beside it, never as something that navigates.

function inlineNodes(doc: Document, parent: Node, inlines: readonly Inline[]): void {
  for (const inline of inlines) {
    if (inline.kind === "text") {
      parent.appendChild(doc.createTextNode(inline.text));
    } else if (inline.kind === "code") {
      const code = doc.createElement("code");
      code.appendChild(doc.createTextNode(inline.text));
      parent.appendChild(code);
    } else if (inline.kind === "link") {
      const link = doc.createElement("span");
      link.className = "md-link";
      inlineNodes(doc, link, inline.children);
      parent.appendChild(link);
      if (inline.target !== "") {
        const target = doc.createElement("span");
        target.className = "md-link-target";
        target.appendChild(doc.createTextNode(` (${inline.target})`));
        parent.appendChild(target);
      }
    } else {
      const element = doc.createElement(inline.kind === "strong" ? "strong" : inline.kind === "em" ? "em" : "s");
      inlineNodes(doc, element, inline.children);
      parent.appendChild(element);
    }
  }
}

function withText(doc: Document, tag: string, text: string): HTMLElement {
  const element = doc.createElement(tag);
  inlineNodes(doc, element, parseInline(text));
  return element;
}

function blockElement(doc: Document, block: Block): HTMLElement {
  switch (block.kind) {
    case "heading":
      return withText(doc, `h${Math.min(block.level + 2, 6)}`, block.text);
    case "paragraph":
      return withText(doc, "p", block.lines.join(" "));
    case "quote":
      return withText(doc, "blockquote", block.lines.join(" "));
    case "rule":
      return doc.createElement("hr");
    case "list": {
      const list = doc.createElement(block.ordered ? "ol" : "ul");
      if (block.ordered && block.start !== 1) list.setAttribute("start", String(block.start));
      for (const item of block.items) list.appendChild(withText(doc, "li", item));
      return list;
    }
    case "code": {
      const pre = doc.createElement("pre");
      const code = doc.createElement("code");
      if (/^[A-Za-z0-9_+-]{1,32}$/.test(block.language)) code.dataset.language = block.language;
      code.appendChild(doc.createTextNode(block.lines.map((line) => `${line}\n`).join("")));
      pre.appendChild(code);
      return pre;
    }
  }
}

type CodeBlock = Block & { kind: "code" };

/**
 * Shows an answer in `container` as it streams in. Finished blocks are made once, before the open part at the
 * end; only the open block and the line still arriving are made again on each piece, and an open code block
 * only grows.
 */
export class MarkdownView {
  private readonly doc: Document;
  private readonly builder: BlockBuilder;
  private pending = "";
  private openElements: HTMLElement[] = [];
  private code: { block: CodeBlock; text: Text; shown: number } | null = null;

  constructor(private readonly container: HTMLElement) {
    this.doc = container.ownerDocument;
    this.builder = new BlockBuilder((block) => this.closed(block));
  }

  append(text: string): void {
    const input = this.pending + text;
    let start = 0;
    for (let end = input.indexOf("\n"); end !== -1; end = input.indexOf("\n", start)) {
      this.builder.addLine(input.slice(start, end).replace(/\r$/, ""));
      start = end + 1;
    }
    this.pending = input.slice(start);
    this.showOpen();
  }

  /** The answer is complete: its last line and open block are final. */
  finish(): void {
    if (this.pending !== "") this.builder.addLine(this.pending);
    this.pending = "";
    this.builder.close();
    this.showOpen();
  }

  private closed(block: Block): void {
    if (this.code?.block === block) {
      this.growCode();
      this.code = null;
      this.openElements = [];
      return;
    }
    this.container.insertBefore(blockElement(this.doc, block), this.openElements[0] ?? null);
  }

  private showOpen(): void {
    const open = this.builder.open;
    if (open?.kind === "code") {
      if (this.code?.block !== open) {
        this.clearOpen();
        const element = blockElement(this.doc, { ...open, lines: [] });
        this.container.appendChild(element);
        this.openElements = [element];
        this.code = { block: open, text: element.querySelector("code")!.firstChild as Text, shown: 0 };
      }
      this.growCode();
      return;
    }
    this.clearOpen();
    // The line still arriving is shown as if it had ended.
    const shown: Block[] = [];
    let last: Block | null = open;
    if (this.pending !== "") {
      const preview = new BlockBuilder((block) => shown.push(block));
      preview.open = open === null ? null : structuredClone(open);
      preview.addLine(this.pending);
      last = preview.open;
    }
    if (last !== null) shown.push(last);
    for (const block of shown) {
      const element = blockElement(this.doc, block);
      this.container.appendChild(element);
      this.openElements.push(element);
    }
  }

  private growCode(): void {
    const code = this.code!;
    const { block } = code;
    if (block.lines.length > code.shown) {
      code.text.appendData(block.lines.slice(code.shown).map((line) => `${line}\n`).join(""));
      code.shown = block.lines.length;
    }
    code.text.nextSibling?.remove();
    if (this.pending !== "" && this.builder.open === block) {
      code.text.parentNode!.appendChild(this.doc.createTextNode(this.pending));
    }
  }

  private clearOpen(): void {
    for (const element of this.openElements) element.remove();
    this.openElements = [];
    this.code = null;
  }
}

/** The whole answer at once, as it shows once streaming ends. */
export function renderMarkdown(container: HTMLElement, text: string): void {
  const view = new MarkdownView(container);
  view.append(text);
  view.finish();
}
