// Cuts a worksheet's XML after its first rows while it streams, so a sheet of a million rows costs no more
// than the rows the preview shows. The text is scanned as single-byte characters: offsets are byte offsets.
// Only tags are looked at, each piece once, so a long part costs no more than its length.
export const KEPT_ROWS = 1_000;
/** A sheet that has not reached its rows by then is not a sheet the preview can show. */
export const MAX_SHEET_HEAD = 4_194_304;

export class SheetHeadTooLarge extends Error {}

export interface PartScan {
  /** Feed the next piece; false once nothing more is needed. */
  push(text: string): boolean;
  /** The kept XML (the whole part when nothing was cut), whether it was cut and the sheet's last row. */
  finish(): { xml: string; cut: boolean; lastRow: number };
}

interface Tag {
  /** Local name, with "/" in front for an end tag. */
  name: string;
  prefix: string;
  selfClosing: boolean;
  text: string;
  end: number;
}

/** Calls `onTag` for every tag as the text streams in; `onTag` returns false to stop. */
function tagStream(onTag: (tag: Tag) => boolean) {
  let offset = 0;
  let pending: string | null = null;
  const pieces: string[] = [];
  const push = (piece: string): boolean => {
    pieces.push(piece);
    let index = 0;
    try {
      while (index < piece.length) {
        if (pending === null) {
          const open = piece.indexOf("<", index);
          if (open < 0) break;
          pending = "";
          index = open;
        }
        const close = piece.indexOf(">", index);
        if (close < 0) {
          pending += piece.slice(index);
          break;
        }
        const text: string = pending + piece.slice(index, close + 1);
        pending = null;
        index = close + 1;
        const match = /^<(\/?)(?:([A-Za-z_][\w.-]*):)?([A-Za-z_][\w.-]*)/.exec(text);
        if (!match) continue;
        const tag = { name: match[1] + match[3]!, prefix: match[2] ? `${match[2]}:` : "", selfClosing: text.endsWith("/>"), text, end: offset + close + 1 };
        if (!onTag(tag)) return false;
      }
      return true;
    } finally {
      offset += piece.length;
    }
  };
  return { push, length: () => offset, text: (end: number) => pieces.join("").slice(0, end) };
}

/** Scans one sheet, cutting after `KEPT_ROWS` rows or once `byteCap` bytes have come in. */
export function scanSheet(byteCap: number): PartScan {
  let root: Tag | null = null;
  let data: Tag | null = null;
  let declaredLast = 0;
  let rows = 0;
  let rowsEnd = -1;
  let lastRowOpen = "";
  let stopped = false;
  const stream = tagStream((tag) => {
    if (!root) root = tag;
    else if (tag.name === "dimension") declaredLast = Number(/\bref="[A-Z]*[0-9]*(?::[A-Z]*([0-9]+))?"/.exec(tag.text)?.[1] ?? 0);
    else if (tag.name === "sheetData" && !data) data = tag;
    else if (data && tag.name === "row") {
      lastRowOpen = tag.text;
      if (tag.selfClosing) rows += 1;
      if (tag.selfClosing) rowsEnd = tag.end;
    } else if (data && tag.name === "/row") {
      rows += 1;
      rowsEnd = tag.end;
    }
    if (data && rows >= KEPT_ROWS) stopped = true;
    return !stopped;
  });
  return {
    push(piece) {
      if (!stream.push(piece)) return false;
      if (!data && stream.length() > MAX_SHEET_HEAD) throw new SheetHeadTooLarge();
      if (data && stream.length() >= byteCap && !(data as Tag).selfClosing) stopped = true;
      return !stopped;
    },
    finish() {
      const head = data as Tag | null;
      if (!stopped || !head) return { xml: stream.text(stream.length()), cut: false, lastRow: declaredLast };
      const keptXml = stream.text(rowsEnd > 0 ? rowsEnd : head.end);
      const lastKept = Number(/\br="([0-9]+)"/.exec(lastRowOpen)?.[1] ?? rows);
      const filler = declaredLast > lastKept ? `<${head.prefix}row r="${declaredLast}"/>` : "";
      const top = root as Tag | null;
      const xml = `${keptXml}${filler}</${head.prefix}sheetData></${top?.prefix ?? ""}${top?.name ?? "worksheet"}>`;
      return { xml, cut: true, lastRow: Math.max(declaredLast, lastKept) };
    },
  };
}

/** The highest shared-string index that the kept cells use, or -1. */
export function highestSharedString(sheetXml: string): number {
  let highest = -1;
  for (const match of sheetXml.matchAll(/<(?:[\w.-]+:)?c\b[^>]*\bt="s"[^>]*>\s*(?:<(?:[\w.-]+:)?f[^>]*(?:\/>|>[^<]*<\/(?:[\w.-]+:)?f>)\s*)?<(?:[\w.-]+:)?v>\s*([0-9]+)\s*</g)) {
    highest = Math.max(highest, Number(match[1]));
  }
  return highest;
}

/** Cuts shared strings after `count` entries while they stream. */
export function scanSharedStrings(count: number): PartScan {
  let root: Tag | null = null;
  let seen = 0;
  let end = -1;
  const stream = tagStream((tag) => {
    if (!root) {
      root = tag;
      end = tag.end;
    } else if ((tag.name === "si" && tag.selfClosing) || tag.name === "/si") {
      seen += 1;
      end = tag.end;
    }
    return seen < count;
  });
  return {
    push: (piece) => stream.push(piece),
    finish() {
      const top = root as Tag | null;
      if (!top || seen < count) return { xml: stream.text(stream.length()), cut: false, lastRow: 0 };
      return { xml: `${stream.text(end)}</${top.prefix}${top.name}>`, cut: true, lastRow: 0 };
    },
  };
}
