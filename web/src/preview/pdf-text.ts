// The text of a PDF file, page by page, read with the same engine and settings as the dock's PDF view.
import type { RangedReader } from "../host/ranged-reader";
import { openPdf } from "./pdf-document";

/**
 * The pages' text, a blank line between pages. Reading stops once more than `maxChars` characters are there, so
 * a caller that limits the text sees it is too long without the whole file being read.
 */
export async function readPdfText(reader: RangedReader, maxChars: number): Promise<string> {
  const opened = await openPdf({ reader });
  try {
    const pages: string[] = [];
    let length = 0;
    for (let number = 1; number <= opened.document.numPages && length <= maxChars; number += 1) {
      const page = await Promise.race([opened.document.getPage(number), opened.broken]);
      const content = await Promise.race([page.getTextContent(), opened.broken]);
      const text = content.items.map((item) => ("str" in item ? item.str + (item.hasEOL ? "\n" : "") : "")).join("");
      pages.push(text.trimEnd());
      length += text.length + 2;
    }
    return pages.join("\n\n");
  } finally {
    await opened.close();
  }
}
