// The PDF writer: the same document model as the Word writer, laid out on A4 with the export's stamp.
import type { Content, TDocumentDefinitions } from "pdfmake/interfaces";
import { rememberOnce } from "../lib/remember";
import { toBase64 } from "../lib/base64url";
import { COLOURS, type ExportContext, type FontKind } from "./export-context";
import { columnCount, type Block, type DocumentModel, type ListItem, type Run } from "./document-model";
import { fitInto } from "./build-docx";

const UNICODE_FONT = "Roboto";
const STANDARD_FONTS: Record<FontKind, string> = { serif: "Times", sans: "Helvetica", mono: "Courier" };
const MARGINS: [number, number, number, number] = [48, 76, 48, 64];
const A4_WIDTH = 595.28;
const TEXT_WIDTH = A4_WIDTH - MARGINS[0] - MARGINS[2];
const HEADING_SIZES = [16, 14, 12.5, 11.5, 11, 11];
const hex = (colour: string) => `#${colour}`;

type PdfMake = typeof import("pdfmake/build/pdfmake");

interface UrlProtocols {
  unregisterUrlProtocol(protocol: string): void;
}

// The engine may reach no address: it has no web protocols, and an address that slips through is refused.
// Its fonts come from its own bundled files, never from a path.
export const loadPdfEngine = rememberOnce(async (): Promise<PdfMake> => {
  const module = (await import("pdfmake/build/pdfmake")) as unknown as { default?: PdfMake } & PdfMake;
  const pdfMake = module.default ?? module;
  for (const protocol of ["http", "https"]) (pdfMake as unknown as UrlProtocols).unregisterUrlProtocol(protocol);
  pdfMake.setUrlAccessPolicy(() => false);
  const roboto = await import("pdfmake/build/fonts/Roboto");
  pdfMake.addFontContainer(fontContainer(roboto));
  return pdfMake;
});

const STANDARD_FONT_LOADERS: Record<string, () => Promise<unknown>> = {
  Times: () => import("pdfmake/build/standard-fonts/Times"),
  Helvetica: () => import("pdfmake/build/standard-fonts/Helvetica"),
  Courier: () => import("pdfmake/build/standard-fonts/Courier"),
};
const loadedStandardFonts = new Map<string, Promise<void>>();

function loadStandardFont(pdfMake: PdfMake, name: string): Promise<void> {
  let pending = loadedStandardFonts.get(name);
  if (!pending) {
    pending = STANDARD_FONT_LOADERS[name]().then((module) => pdfMake.addFontContainer(fontContainer(module)));
    loadedStandardFonts.set(name, pending);
  }
  return pending;
}

function fontContainer(module: unknown): Parameters<PdfMake["addFontContainer"]>[0] {
  const record = module as { default?: unknown };
  return (record.default ?? module) as Parameters<PdfMake["addFontContainer"]>[0];
}

// Printable Windows-1252: what the standard fonts can show.
const WINDOWS_1252_EXTRA = "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ";
export function isWindows1252Printable(text: string): boolean {
  for (const char of text) {
    const code = char.codePointAt(0)!;
    if ((code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0xff) || char === "\t") continue;
    if (!WINDOWS_1252_EXTRA.includes(char)) return false;
  }
  return true;
}

export async function buildPdf(model: DocumentModel, context: ExportContext): Promise<Uint8Array> {
  const pdfMake = await loadPdfEngine();
  const baseFont = context.font.family === "Calibri" ? UNICODE_FONT : STANDARD_FONTS[context.font.kind];
  if (baseFont !== UNICODE_FONT) await loadStandardFont(pdfMake, baseFont);
  const codeFont = baseFont === UNICODE_FONT ? UNICODE_FONT : STANDARD_FONTS.mono;
  if (codeFont !== UNICODE_FONT) await loadStandardFont(pdfMake, codeFont);
  const fontFor = (text: string, wanted: string) =>
    wanted === UNICODE_FONT || isWindows1252Printable(text) ? wanted : UNICODE_FONT;
  const text = (value: string, style: Record<string, unknown> = {}, font = baseFont) => ({
    text: value,
    font: fontFor(value, font),
    ...style,
  });
  const runs = (items: readonly Run[]) =>
    items.map((run) =>
      run.code
        ? text(run.text, { background: hex(COLOURS.codeFill), bold: run.bold, italics: run.italic }, codeFont)
        : text(run.text, { bold: run.bold, italics: run.italic }),
    );

  const content: Content[] = [asContent(text(model.title, { fontSize: 20, bold: true, color: hex(COLOURS.heading), margin: [0, 0, 0, 10] }))];
  for (const block of model.blocks) content.push(blockContent(block, { text, runs, codeFont }));

  const definition: TDocumentDefinitions = {
    pageSize: "A4",
    pageMargins: MARGINS,
    defaultStyle: { font: baseFont, fontSize: 10.5, lineHeight: 1.2, color: hex(COLOURS.text) },
    info: {
      title: model.title,
      author: context.stamp.userDisplayName || context.stamp.appName,
      subject: context.stamp.domainName,
      keywords: context.stamp.notice,
      creator: context.stamp.appName,
      producer: context.stamp.appName,
      creationDate: new Date(),
    },
    header: () => header(context, text),
    footer: (page: number, pages: number) => asContent({
      margin: [MARGINS[0], 24, MARGINS[2], 0],
      columns: [
        text([context.userLine, context.stamp.notice].filter((part) => part !== "").join(" • "), { fontSize: 7.5, color: hex(COLOURS.muted) }),
        text(`Page ${page} of ${pages}`, { fontSize: 7.5, color: hex(COLOURS.muted), alignment: "right", width: "auto" }),
      ],
    }),
    content,
  };
  const bytes = await pdfMake.createPdf(definition).getBuffer();
  return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

// The writer's content types are narrower than the objects built here, which it reads as they are.
const asContent = (value: object) => value as unknown as Content;

type TextMaker = (value: string, style?: Record<string, unknown>, font?: string) => Record<string, unknown>;
interface Writers {
  text: TextMaker;
  runs: (items: readonly Run[]) => Record<string, unknown>[];
  codeFont: string;
}

function header(context: ExportContext, text: TextMaker): Content {
  const columns: Record<string, unknown>[] = [];
  if (context.logo) {
    const { width, height } = fitInto(context.logo.width, context.logo.height, 96, 26);
    columns.push({ image: `data:image/png;base64,${toBase64(context.logo.bytes)}`, width, height, margin: [0, 0, 10, 0] });
  }
  const line = [context.stamp.companyName, context.stamp.domainName].filter((part) => part !== "").join(" • ");
  columns.push({ ...text(line, { fontSize: 9.5, color: hex(COLOURS.muted) }), width: "*", margin: [0, 8, 0, 0] });
  return asContent({
    margin: [MARGINS[0], 28, MARGINS[2], 0],
    stack: [
      { columns, columnGap: 0 },
      { canvas: [{ type: "line", x1: 0, y1: 4, x2: TEXT_WIDTH, y2: 4, lineWidth: 0.75, lineColor: hex(COLOURS.accent) }] },
    ],
  });
}

function blockContent(block: Block, writers: Writers): Content {
  const { text, runs, codeFont } = writers;
  switch (block.kind) {
    case "heading":
      return asContent({
        text: runs(block.runs),
        fontSize: HEADING_SIZES[block.level - 1],
        bold: true,
        color: hex(COLOURS.heading),
        margin: [0, 10, 0, 4],
      });
    case "paragraph":
      return asContent({ text: runs(block.runs), margin: [0, 0, 0, 6] });
    case "list":
      return asContent({ ...nestedList(block.items, 0, runs), margin: [0, 0, 0, 6] });
    case "code":
      return asContent({
        table: {
          widths: ["*"],
          body: [[{ stack: block.lines.map((line) => text(line || " ", { fontSize: 8.5, preserveLeadingSpaces: true }, codeFont)), fillColor: hex(COLOURS.codeFill) }]],
        },
        layout: "noBorders",
        margin: [0, 0, 0, 6],
      });
    case "table": {
      const columns = columnCount(block.headers, block.rows);
      const cells = (row: Run[][], isHeader: boolean) =>
        Array.from({ length: columns }, (_, index) => ({
          text: runs(row[index] ?? []),
          ...(isHeader ? { fillColor: hex(COLOURS.headerFill) } : {}),
        }));
      const body = [...(block.headers.length > 0 ? [cells(block.headers, true)] : []), ...block.rows.map((row) => cells(row, false))];
      const line = () => 0.5;
      const colour = () => hex(COLOURS.border);
      return asContent({
        table: { widths: Array.from({ length: columns }, () => "*"), headerRows: block.headers.length > 0 ? 1 : 0, body },
        layout: { hLineWidth: line, vLineWidth: line, hLineColor: colour, vLineColor: colour },
        fontSize: columns > 6 ? 8 : 9.5,
        margin: [0, 2, 0, 8],
      });
    }
  }
}

/** Flat items with levels as nested lists; an ordered list below the top counts in letters. */
function nestedList(items: readonly ListItem[], level: number, runs: Writers["runs"]): Record<string, unknown> {
  const entries: unknown[] = [];
  let index = 0;
  while (index < items.length) {
    const item = items[index];
    if (item.level > level) {
      let end = index;
      while (end < items.length && items[end].level > level) end += 1;
      entries.push(nestedList(items.slice(index, end), level + 1, runs));
      index = end;
      continue;
    }
    entries.push({ text: runs(item.runs) });
    index += 1;
  }
  const ordered = items[0]?.ordered ?? false;
  if (!ordered) return { ul: entries };
  return level === 0 ? { ol: entries } : { ol: entries, type: "lower-alpha" };
}
