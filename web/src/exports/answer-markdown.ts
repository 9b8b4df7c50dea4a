// An answer's markdown as document blocks, for the Word document an answer is saved as.
import type { Block, ListItem, Run } from "./document-model";

const FENCE = /^ {0,3}(`{3,}|~{3,})[ \t]*([^\s`]*)/;
const HEADING = /^ {0,3}(#{1,6})[ \t]+(.*?)[ \t]*#*[ \t]*$/;
const RULE = /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$/;
const LIST_ITEM = /^([ \t]*)([-*+]|\d{1,9}[.)])[ \t]+(.*)$/;
const TABLE_SEPARATOR = /^[ \t]*\|?[ \t]*:?-+:?[ \t]*(\|[ \t]*:?-+:?[ \t]*)*\|?[ \t]*$/;
const QUOTE = /^[ \t]*>[ ]?/;
const EXPORT_LANGUAGE = "corvaneai-export";

export function answerBlocks(text: string): Block[] {
  const lines = text.split(/\r\n|\r|\n/);
  const blocks: Block[] = [];
  let paragraph: string[] = [];
  let list: ListItem[] | null = null;
  let listItemLines: string[] | null = null;

  const endParagraph = () => {
    if (paragraph.length > 0) blocks.push({ kind: "paragraph", runs: inlineRuns(paragraph.join(" ")) });
    paragraph = [];
  };
  const endItem = () => {
    if (list && listItemLines) list[list.length - 1].runs = inlineRuns(listItemLines.join(" "));
    listItemLines = null;
  };
  const endList = () => {
    endItem();
    if (list) blocks.push({ kind: "list", items: list });
    list = null;
  };
  const endAll = () => {
    endParagraph();
    endList();
  };

  for (let index = 0; index < lines.length; index += 1) {
    const raw = lines[index];
    const fence = FENCE.exec(raw);
    if (fence) {
      endAll();
      const marker = fence[1];
      const code: string[] = [];
      let end = index + 1;
      while (end < lines.length && !lines[end].trimStart().startsWith(marker)) code.push(lines[end++]);
      index = end;
      const language = fence[2].toLowerCase();
      if (language !== EXPORT_LANGUAGE && code.some((line) => line.trim() !== "")) blocks.push({ kind: "code", lines: code });
      continue;
    }
    const line = raw.replace(QUOTE, "");
    if (line.trim() === "") {
      endAll();
      continue;
    }
    if (RULE.test(line)) {
      endAll();
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      endAll();
      blocks.push({ kind: "heading", level: heading[1].length, runs: inlineRuns(heading[2]) });
      continue;
    }
    if (line.includes("|") && index + 1 < lines.length && TABLE_SEPARATOR.test(lines[index + 1].replace(QUOTE, ""))) {
      endAll();
      const headers = tableCells(line).map(inlineRuns);
      const rows: Run[][][] = [];
      index += 2;
      while (index < lines.length && lines[index].includes("|")) rows.push(tableCells(lines[index++].replace(QUOTE, "")).map(inlineRuns));
      index -= 1;
      blocks.push({ kind: "table", headers, rows });
      continue;
    }
    const item = LIST_ITEM.exec(line);
    if (item) {
      endParagraph();
      endItem();
      const ordered = /\d/.test(item[2]);
      const level = Math.min(2, Math.floor(indentWidth(item[1]) / 2));
      if (list && level === 0 && list[0].ordered !== ordered) endList();
      list ??= [];
      list.push({ level, ordered, runs: [] });
      listItemLines = [item[3].trim()];
      continue;
    }
    if (listItemLines && indentWidth(/^[ \t]*/.exec(line)![0]) >= 2) {
      listItemLines.push(line.trim());
      continue;
    }
    endList();
    paragraph.push(line.trim());
  }
  endAll();
  return blocks;
}

function indentWidth(indent: string): number {
  let width = 0;
  for (const char of indent) width += char === "\t" ? 4 : 1;
  return width;
}

/** A table line's cells, split at pipes that are not escaped; "\|" stands for a pipe. */
function tableCells(line: string): string[] {
  let body = line.trim();
  if (body.startsWith("|")) body = body.slice(1);
  if (body.endsWith("|") && !body.endsWith("\\|")) body = body.slice(0, -1);
  return body.split(/(?<!\\)\|/).map((cell) => cell.replace(/\\\|/g, "|").trim());
}

type Flags = Pick<Run, "bold" | "italic">;

/** Bold, italic, code and links of one block's text, as runs; the marks themselves are dropped. */
export function inlineRuns(text: string): Run[] {
  const runs: Run[] = [];
  parseInline(text, {}, runs);
  return mergeRuns(runs);
}

function parseInline(text: string, flags: Flags, out: Run[]): void {
  let plain = "";
  const flush = () => {
    if (plain !== "") out.push({ text: plain, ...flags });
    plain = "";
  };
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === "\\" && i + 1 < text.length && /[!-/:-@[-`{-~]/.test(text[i + 1])) {
      plain += text[i + 1];
      i += 2;
      continue;
    }
    if (c === "`") {
      const run = /^`+/.exec(text.slice(i))![0];
      const end = text.indexOf(run, i + run.length);
      if (end !== -1) {
        flush();
        out.push({ text: text.slice(i + run.length, end), ...flags, code: true });
        i = end + run.length;
        continue;
      }
    }
    if (c === "[") {
      const link = /^\[([^\]]*)\]\(([^()\s]*)\)/.exec(text.slice(i));
      if (link) {
        flush();
        parseInline(link[1], flags, out);
        if (link[1] !== link[2] && link[2] !== "") out.push({ text: ` (${link[2]})`, ...flags });
        i += link[0].length;
        continue;
      }
    }
    if ((c === "*" || c === "_") && !(c === "_" && /[\p{L}\p{N}]/u.test(text[i - 1] ?? ""))) {
      const marker = text.startsWith(c + c, i) ? c + c : c;
      const end = closingMarker(text, marker, i + marker.length);
      if (end !== -1) {
        flush();
        const inner = marker.length === 2 ? { ...flags, bold: true } : { ...flags, italic: true };
        parseInline(text.slice(i + marker.length, end), inner, out);
        i = end + marker.length;
        continue;
      }
    }
    plain += c;
    i += 1;
  }
  flush();
}

/** Where the marker opened before `from` closes; an underscore closes only at the end of a word. */
function closingMarker(text: string, marker: string, from: number): number {
  if (from >= text.length || /\s/.test(text[from])) return -1;
  let at = text.indexOf(marker, from);
  while (at !== -1) {
    // In a run such as "***" the double marker closes at its end, leaving the single one inside.
    while (marker.length === 2 && text[at + 2] === marker[0]) at += 1;
    const single = marker.length === 1 && text[at + 1] === marker;
    const wordGoesOn = marker[0] === "_" && /[\p{L}\p{N}]/u.test(text[at + marker.length] ?? "");
    if (at > from && !/\s/.test(text[at - 1]) && !single && !wordGoesOn) return at;
    at = text.indexOf(marker, at + (single ? 2 : 1));
  }
  return -1;
}

function mergeRuns(runs: Run[]): Run[] {
  const merged: Run[] = [];
  for (const run of runs) {
    const last = merged[merged.length - 1];
    if (last && !!last.bold === !!run.bold && !!last.italic === !!run.italic && !!last.code === !!run.code) {
      last.text += run.text;
    } else merged.push({ ...run });
  }
  return merged;
}
