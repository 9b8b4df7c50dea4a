import type { TableDocumentBuilder } from "../admin/admin-host";
import { buildPdf } from "../exports/build-pdf";
import { buildXlsx } from "../exports/build-xlsx";
import type { Run } from "../exports/document-model";
import { makeExportContext } from "../exports/export-context";
import type { BrandingRecord } from "./branding";

const plain = (text: string): Run[] => [{ text }];

/** The administration screens' table exports, laid out by the page's document writers under the company's branding. */
export function adminTableDocuments(branding: () => BrandingRecord): TableDocumentBuilder {
  return async (format, title, headings, rows) => {
    const { companyName, appDisplayName, logoDataUrl } = branding();
    const { context } = makeExportContext({ answerText: "", title, companyName, appName: appDisplayName, logoDataUrl });
    if (format === "xlsx") {
      const sheet = { name: title, columns: headings.map((header) => ({ header })), rows };
      return (await buildXlsx([sheet], title, context)).bytes;
    }
    return buildPdf({ title, blocks: [{ kind: "table", headers: headings.map(plain), rows: rows.map((cells) => cells.map(plain)) }] }, context);
  };
}
