// Emphasis, code spans, struck text and links inside a block's text.

export type Inline =
  | { kind: "text"; text: string }
  | { kind: "code"; text: string }
  | { kind: "strong" | "em" | "strike"; children: Inline[] }
  | { kind: "link"; children: Inline[]; target: string };

const MARKERS: readonly { open: string; kind: "strong" | "em" | "strike" }[] = [
  { open: "**", kind: "strong" },
  { open: "__", kind: "strong" },
  { open: "~~", kind: "strike" },
  { open: "*", kind: "em" },
  { open: "_", kind: "em" },
];

const SPECIAL = /[`*_~[\\]/g;
const TICKS = /`+/y;
const LINK = /\[([^\]]*)\]\(([^()\s]*)\)/y;

export function parseInline(text: string): Inline[] {
  const out: Inline[] = [];
  let plain = "";
  const flush = () => {
    if (plain !== "") out.push({ kind: "text", text: plain });
    plain = "";
  };
  let i = 0;
  while (i < text.length) {
    SPECIAL.lastIndex = i;
    const found = SPECIAL.exec(text);
    if (found === null) {
      plain += text.slice(i);
      break;
    }
    plain += text.slice(i, found.index);
    i = found.index;
    const c = text[i];
    if (c === "\\" && i + 1 < text.length && /[!-/:-@[-`{-~]/.test(text[i + 1])) {
      plain += text[i + 1];
      i += 2;
      continue;
    }
    if (c === "`") {
      TICKS.lastIndex = i;
      const run = TICKS.exec(text)![0];
      const end = text.indexOf(run, i + run.length);
      if (end !== -1) {
        flush();
        out.push({ kind: "code", text: text.slice(i + run.length, end).trim() || text.slice(i + run.length, end) });
        i = end + run.length;
        continue;
      }
      plain += run;
      i += run.length;
      continue;
    }
    if (c === "[") {
      LINK.lastIndex = i;
      const link = LINK.exec(text);
      if (link) {
        flush();
        out.push({ kind: "link", children: parseInline(link[1]), target: link[2] });
        i += link[0].length;
        continue;
      }
    }
    const marker = MARKERS.find((m) => text.startsWith(m.open, i));
    if (marker) {
      const inner = i + marker.open.length;
      const end = text.indexOf(marker.open, inner + 1);
      if (end !== -1 && text[inner] !== " " && text[end - 1] !== " ") {
        flush();
        out.push({ kind: marker.kind, children: parseInline(text.slice(inner, end)) });
        i = end + marker.open.length;
        continue;
      }
      plain += marker.open;
      i = inner;
      continue;
    }
    plain += c;
    i += 1;
  }
  flush();
  return out;
}
