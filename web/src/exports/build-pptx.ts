// The PowerPoint writer: a title slide with the stamp, then the description's slides on one stamped master,
// long bullet lists split over as many slides as they need.
import type PptxGenJS from "pptxgenjs";
import { toBase64 } from "../lib/base64url";
import { rememberOnce } from "../lib/remember";
import { fitInto } from "./build-docx";
import type { PptxSlide } from "./description";
import { COLOURS, type ExportContext, type ExportLogo } from "./export-context";

const loadPptx = rememberOnce(async () => {
  const module = await import("pptxgenjs");
  return (module as unknown as { default: typeof PptxGenJS }).default;
});

export const MASTER_NAME = "CVA_CONTENT";
const SLIDE_WIDTH = 13.333;
const MARGIN = 0.5;
const TEXT_WIDTH = SLIDE_WIDTH - 2 * MARGIN;
const MAX_BULLETS = 8;
const MAX_CHARACTERS = 900;
const CONTINUED = " (continued)";

export interface SlidePiece {
  title: string;
  bullets: string[];
  notes: string | null;
  fontSize: number;
}

/** The slides as they are laid out: at most 8 bullets and 900 characters each, notes on the first piece. */
export function slidePieces(slides: PptxSlide[]): SlidePiece[] {
  const pieces: SlidePiece[] = [];
  for (const slide of slides) {
    const groups: string[][] = [];
    let group: string[] = [];
    let characters = 0;
    for (const bullet of slide.bullets ?? []) {
      if (group.length > 0 && (group.length === MAX_BULLETS || characters + bullet.length > MAX_CHARACTERS)) {
        groups.push(group);
        group = [];
        characters = 0;
      }
      group.push(bullet);
      characters += bullet.length;
    }
    groups.push(group);
    groups.forEach((bullets, index) =>
      pieces.push({
        title: index === 0 ? slide.title : slide.title + CONTINUED,
        bullets,
        notes: index === 0 && slide.notes ? slide.notes : null,
        fontSize: bulletSize(bullets),
      }),
    );
  }
  return pieces;
}

function bulletSize(bullets: string[]): number {
  const characters = bullets.reduce((sum, bullet) => sum + bullet.length, 0);
  if (bullets.length <= 4 && characters <= 300) return 22;
  if (bullets.length <= 6 && characters <= 600) return 18;
  return 16;
}

const logoData = (logo: ExportLogo) => `data:image/png;base64,${toBase64(logo.bytes)}`;

export async function buildPptx(slides: PptxSlide[], title: string, context: ExportContext): Promise<Uint8Array> {
  const Pptx = await loadPptx();
  const pptx = new Pptx();
  const { stamp, logo } = context;
  pptx.layout = "LAYOUT_WIDE";
  pptx.author = stamp.userDisplayName || stamp.appName;
  pptx.company = stamp.companyName;
  pptx.subject = stamp.domainName;
  pptx.title = title;
  if (context.font.family !== "Calibri") pptx.theme = { headFontFace: context.font.family, bodyFontFace: context.font.family };
  const muted = { fontSize: 9, color: COLOURS.muted };

  const masterLogo = logo ? fitInto(logo.width, logo.height, 1.4 * 96, 0.5 * 96) : null;
  pptx.defineSlideMaster({
    title: MASTER_NAME,
    background: { color: "FFFFFF" },
    objects: [
      { rect: { x: 0, y: 0, w: SLIDE_WIDTH, h: 0.08, fill: { color: COLOURS.accent }, line: { color: COLOURS.accent } } },
      ...(logo && masterLogo
        ? [{ image: { data: logoData(logo), x: SLIDE_WIDTH - MARGIN - masterLogo.width / 96, y: 0.2, w: masterLogo.width / 96, h: masterLogo.height / 96 } }]
        : []),
      { line: { x: MARGIN, y: 6.95, w: TEXT_WIDTH, h: 0, line: { color: COLOURS.border, width: 0.75 } } },
      { text: { text: context.footerLine, options: { x: MARGIN, y: 7.0, w: TEXT_WIDTH - 1, h: 0.35, ...muted } } },
    ],
    slideNumber: { x: SLIDE_WIDTH - MARGIN - 0.8, y: 7.0, w: 0.8, h: 0.35, align: "right", ...muted },
  });

  const cover = pptx.addSlide();
  cover.background = { color: "FFFFFF" };
  let top = 1.2;
  if (logo) {
    const size = fitInto(logo.width, logo.height, 3 * 96, 1.2 * 96);
    cover.addImage({ data: logoData(logo), x: MARGIN, y: top - 0.6, w: size.width / 96, h: size.height / 96 });
    top += 0.9;
  }
  cover.addText(title, {
    x: MARGIN, y: top, w: TEXT_WIDTH, h: 1.6, fontSize: 36, bold: true, color: COLOURS.heading, fit: "shrink", valign: "bottom",
  });
  const details = [stamp.domainName, stamp.userDisplayName, stamp.dateIst].filter(Boolean).join(" • ");
  cover.addText(
    [
      ...(stamp.companyName ? [{ text: stamp.companyName, options: { fontSize: 20, bold: true, color: COLOURS.text, breakLine: true } }] : []),
      { text: details, options: { fontSize: 14, color: COLOURS.muted, breakLine: true } },
      { text: stamp.notice, options: { fontSize: 14, color: COLOURS.muted } },
    ],
    { x: MARGIN, y: top + 1.8, w: TEXT_WIDTH, h: 1.6, valign: "top" },
  );

  for (const piece of slidePieces(slides)) {
    const slide = pptx.addSlide({ masterName: MASTER_NAME });
    slide.addText(piece.title, {
      x: MARGIN, y: 0.35, w: TEXT_WIDTH - 1.6, h: 0.9, fontSize: 28, bold: true, color: COLOURS.heading, fit: "shrink",
    });
    if (piece.bullets.length > 0) {
      slide.addText(
        piece.bullets.map((bullet) => ({ text: bullet, options: { bullet: true, breakLine: true } })),
        { x: MARGIN, y: 1.4, w: TEXT_WIDTH, h: 5.3, fontSize: piece.fontSize, color: COLOURS.text, valign: "top" },
      );
    }
    if (piece.notes) slide.addNotes(piece.notes);
  }
  const written = await pptx.write({ outputType: "uint8array" });
  return written as Uint8Array;
}
