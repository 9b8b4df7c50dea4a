// The document the Word and PDF writers lay out: what an answer's markdown or a description's sections become.
import type { DocxSection } from "./description";

export interface Run {
  text: string;
  bold?: boolean;
  italic?: boolean;
  code?: boolean;
}

export interface ListItem {
  level: number;
  ordered: boolean;
  runs: Run[];
}

export type Block =
  | { kind: "heading"; level: number; runs: Run[] }
  | { kind: "paragraph"; runs: Run[] }
  | { kind: "list"; items: ListItem[] }
  | { kind: "table"; headers: Run[][]; rows: Run[][][] }
  | { kind: "code"; lines: string[] };

export interface DocumentModel {
  title: string;
  blocks: Block[];
}

const plain = (text: string): Run[] => [{ text }];

/** A description's sections: a heading, one paragraph per non-empty line, the bullets as one list, the table. */
export function sectionBlocks(sections: readonly DocxSection[]): Block[] {
  const blocks: Block[] = [];
  for (const section of sections) {
    if (section.heading) blocks.push({ kind: "heading", level: 1, runs: plain(section.heading) });
    for (const paragraph of section.paragraphs ?? []) {
      for (const line of paragraph.split(/\r\n|\r|\n/)) {
        if (line.trim() !== "") blocks.push({ kind: "paragraph", runs: plain(line) });
      }
    }
    if (section.bullets && section.bullets.length > 0) {
      const items = section.bullets.map((text) => ({ level: 0, ordered: false, runs: plain(text) }));
      blocks.push({ kind: "list", items });
    }
    const table = section.table;
    if (table && ((table.headers?.length ?? 0) > 0 || (table.rows?.length ?? 0) > 0)) {
      blocks.push({
        kind: "table",
        headers: (table.headers ?? []).map(plain),
        rows: (table.rows ?? []).map((row) => row.map((cell) => plain(String(cell)))),
      });
    }
  }
  return blocks;
}

export function runsText(runs: readonly Run[]): string {
  return runs.map((run) => run.text).join("");
}

/** The number of columns a table is laid out in. */
export function columnCount(headers: readonly unknown[], rows: readonly (readonly unknown[])[]): number {
  return Math.max(1, headers.length, ...rows.map((row) => row.length));
}
