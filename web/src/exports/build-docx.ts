// The Word writer: a document model with the export's stamp, logo, font and notice.
import type * as Docx from "docx";
import { rememberOnce } from "../lib/remember";
import { COLOURS, type ExportContext, type ExportLogo } from "./export-context";
import { columnCount, type Block, type DocumentModel, type ListItem, type Run } from "./document-model";

const loadDocx = rememberOnce(() => import("docx"));

const TEXT_WIDTH_TWIPS = 9_026;
const CODE_FONT = "Consolas";
const HEADING_SIZES_PT = [15, 13, 12, 11, 11, 11];
const BULLETS = ["•", "◦", "▪"];
const half = (points: number) => Math.round(points * 2);

/** Fits a width and height into a box, keeping the proportions. */
export function fitInto(width: number, height: number, boxWidth: number, boxHeight: number) {
  const scale = Math.min(boxWidth / width, boxHeight / height);
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

export async function buildDocx(model: DocumentModel, context: ExportContext): Promise<Uint8Array> {
  const docx = await loadDocx();
  const { Document, Packer, Paragraph, TextRun, HeadingLevel, AlignmentType, LevelFormat } = docx;
  const font = context.font.family;
  const listLevels = (format: "bullet" | "number") =>
    [0, 1, 2].map((level) => ({
      level,
      format:
        format === "bullet"
          ? LevelFormat.BULLET
          : [LevelFormat.DECIMAL, LevelFormat.LOWER_LETTER, LevelFormat.LOWER_ROMAN][level],
      text: format === "bullet" ? BULLETS[level] : `%${level + 1}.`,
      alignment: AlignmentType.LEFT,
      style: { paragraph: { indent: { left: 720 + 360 * level, hanging: 360 } } },
    }));
  const headingStyle = (level: number) => ({
    run: { font, size: half(HEADING_SIZES_PT[level]), bold: true, color: COLOURS.heading },
    paragraph: { spacing: { before: 240, after: 120 }, keepNext: true },
  });

  let listInstance = 0;
  const children: (Docx.Paragraph | Docx.Table)[] = [
    new Paragraph({ heading: HeadingLevel.TITLE, children: [new TextRun(model.title)] }),
  ];
  for (const block of model.blocks) {
    children.push(...blockElements(docx, block, font, () => (listInstance += 1)));
  }

  const document = new Document({
    creator: context.stamp.userDisplayName || context.stamp.appName,
    lastModifiedBy: context.stamp.appName,
    title: model.title,
    subject: context.stamp.domainName,
    description: context.stamp.notice,
    styles: {
      default: {
        document: { run: { font, size: half(11), color: COLOURS.text } },
        title: { run: { font, size: half(20), bold: true, color: COLOURS.heading }, paragraph: { spacing: { after: 200 } } },
        heading1: headingStyle(0),
        heading2: headingStyle(1),
        heading3: headingStyle(2),
        heading4: headingStyle(3),
        heading5: headingStyle(4),
        heading6: headingStyle(5),
      },
    },
    numbering: {
      config: [
        { reference: "cva-bullets", levels: listLevels("bullet") },
        { reference: "cva-numbers", levels: listLevels("number") },
      ],
    },
    sections: [
      {
        headers: { default: header(docx, context) },
        footers: { default: footer(docx, context) },
        children,
      },
    ],
  });
  return new Uint8Array(await Packer.toArrayBuffer(document));
}

type DocxModule = typeof Docx;

function runsOf(docx: DocxModule, runs: readonly Run[], font: string): Docx.TextRun[] {
  return runs.map(
    (run) =>
      new docx.TextRun({
        text: run.text,
        bold: run.bold,
        italics: run.italic,
        ...(run.code ? { font: CODE_FONT, shading: codeShading(docx) } : { font }),
      }),
  );
}

function codeShading(docx: DocxModule) {
  return { type: docx.ShadingType.CLEAR, color: "auto", fill: COLOURS.codeFill };
}

function blockElements(
  docx: DocxModule,
  block: Block,
  font: string,
  nextList: () => number,
): (Docx.Paragraph | Docx.Table)[] {
  const { Paragraph, TextRun, HeadingLevel } = docx;
  switch (block.kind) {
    case "heading": {
      const levels = [
        HeadingLevel.HEADING_1,
        HeadingLevel.HEADING_2,
        HeadingLevel.HEADING_3,
        HeadingLevel.HEADING_4,
        HeadingLevel.HEADING_5,
        HeadingLevel.HEADING_6,
      ];
      return [new Paragraph({ heading: levels[block.level - 1], children: runsOf(docx, block.runs, font) })];
    }
    case "paragraph":
      return [new Paragraph({ spacing: { after: 120 }, children: runsOf(docx, block.runs, font) })];
    case "list":
      return listParagraphs(docx, block.items, font, nextList);
    case "code":
      return block.lines.map(
        (line) =>
          new Paragraph({
            shading: codeShading(docx),
            spacing: { after: 0 },
            children: [new TextRun({ text: line, font: CODE_FONT, size: half(9.5) })],
          }),
      );
    case "table":
      return [table(docx, block.headers, block.rows, font), new Paragraph({})];
  }
}

function listParagraphs(docx: DocxModule, items: readonly ListItem[], font: string, nextList: () => number) {
  // Every list counts from its own start: one numbering instance for each list of each kind.
  const bullets = nextList();
  const numbers = nextList();
  return items.map(
    (item) =>
      new docx.Paragraph({
        numbering: {
          reference: item.ordered ? "cva-numbers" : "cva-bullets",
          level: item.level,
          instance: item.ordered ? numbers : bullets,
        },
        children: runsOf(docx, item.runs, font),
      }),
  );
}

function table(docx: DocxModule, headers: Run[][], rows: Run[][][], font: string): Docx.Table {
  const { Table, TableRow, TableCell, Paragraph, WidthType, BorderStyle, ShadingType } = docx;
  const columns = columnCount(headers, rows);
  const columnWidth = Math.floor(TEXT_WIDTH_TWIPS / columns);
  const line = { style: BorderStyle.SINGLE, size: 4, color: COLOURS.border };
  const borders = { top: line, bottom: line, left: line, right: line, insideHorizontal: line, insideVertical: line };
  const row = (cells: Run[][], isHeader: boolean) =>
    new TableRow({
      tableHeader: isHeader,
      children: Array.from({ length: columns }, (_, index) =>
        new TableCell({
          width: { size: columnWidth, type: WidthType.DXA },
          shading: isHeader ? { type: ShadingType.CLEAR, color: "auto", fill: COLOURS.headerFill } : undefined,
          children: [
            new Paragraph({
              children: runsOf(docx, cells[index] ?? [], font),
            }),
          ],
        }),
      ),
    });
  return new Table({
    width: { size: TEXT_WIDTH_TWIPS, type: WidthType.DXA },
    columnWidths: Array.from({ length: columns }, () => columnWidth),
    borders,
    margins: { top: 60, bottom: 60, left: 100, right: 100 },
    rows: [...(headers.length > 0 ? [row(headers, true)] : []), ...rows.map((cells) => row(cells, false))],
  });
}

function header(docx: DocxModule, context: ExportContext): Docx.Header {
  const { Header, Paragraph, TextRun, BorderStyle } = docx;
  const runs: (Docx.TextRun | Docx.ImageRun)[] = [];
  if (context.logo) runs.push(logoRun(docx, context.logo), new TextRun("   "));
  runs.push(new TextRun({ text: context.stamp.companyName, bold: true }));
  if (context.stamp.domainName) runs.push(new TextRun({ text: ` • ${context.stamp.domainName}`, color: COLOURS.muted }));
  return new Header({
    children: [
      new Paragraph({
        border: { bottom: { style: BorderStyle.SINGLE, size: 6, color: COLOURS.accent, space: 4 } },
        children: runs,
      }),
    ],
  });
}

function logoRun(docx: DocxModule, logo: ExportLogo): Docx.ImageRun {
  return new docx.ImageRun({ type: "png", data: logo.bytes, transformation: fitInto(logo.width, logo.height, 120, 32) });
}

function footer(docx: DocxModule, context: ExportContext): Docx.Footer {
  const { Footer, Paragraph, TextRun, PageNumber, Tab, TabStopType } = docx;
  const small = { size: half(8), color: COLOURS.muted };
  const left = [context.userLine, context.stamp.notice].filter((part) => part !== "").join(" • ");
  return new Footer({
    children: [
      new Paragraph({
        tabStops: [{ type: TabStopType.RIGHT, position: TEXT_WIDTH_TWIPS }],
        children: [
          new TextRun({ text: left, ...small }),
          new TextRun({ children: [new Tab(), "Page ", PageNumber.CURRENT, " of ", PageNumber.TOTAL_PAGES], ...small }),
        ],
      }),
    ],
  });
}
