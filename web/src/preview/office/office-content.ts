// The dock's content for Word, Excel and PowerPoint files, from memory or from the preview cache.
import type { RangedReader } from "../../host/ranged-reader";
import type { PreviewContent } from "../preview-model";
import { TOO_LARGE } from "../texts";
import { reducedCopy } from "./reduced-copy";
import { readSlides } from "./slide-reader";
import { PICTURES_LEFT_OUT } from "./texts";
import { readWorkbook } from "./workbook-reader";
import { bytesReader } from "../../lib/zip-reader";

export interface OfficeView {
  content: PreviewContent;
  warnings: string[];
}

const tooLarge = (): OfficeView => ({ content: { view: "notice", message: TOO_LARGE }, warnings: [] });

/** A workbook from memory or the cache; anything the reader refuses shows the "too large" notice. */
export async function workbookContent(reader: RangedReader): Promise<OfficeView> {
  try {
    const { sheets, warnings } = await readWorkbook(reader);
    return { content: { view: "sheets", sheets }, warnings };
  } catch {
    return tooLarge();
  }
}

/** A presentation held in memory. */
export async function slidesContent(reader: RangedReader): Promise<OfficeView> {
  try {
    const { slides, warnings } = await readSlides(reader);
    return { content: { view: "slides", slides, footer: "" }, warnings };
  } catch {
    return tooLarge();
  }
}

/** A large Word file, shown from its markup alone. */
export async function largeWordContent(reader: RangedReader): Promise<OfficeView> {
  try {
    const copy = await reducedCopy(reader);
    return { content: { view: "docx", bytes: copy.bytes }, warnings: copy.partsLeftOut ? [PICTURES_LEFT_OUT] : [] };
  } catch {
    return tooLarge();
  }
}

/** A large presentation, read from its markup alone. */
export async function largeSlidesContent(reader: RangedReader): Promise<OfficeView> {
  try {
    return await slidesContent(bytesReader((await reducedCopy(reader)).bytes));
  } catch {
    return tooLarge();
  }
}
