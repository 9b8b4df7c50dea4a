import { AppError } from "../host/app-error";
import type { TableDocumentBuilder } from "../admin/admin-host";
import { buildPdf } from "../exports/build-pdf";
import type { Run } from "../exports/document-model";
import { makeExportContext } from "../exports/export-context";
import type { BrandingRecord } from "./branding";

const plain = (text: string): Run[] => [{ text }];

/** The administration screens' table exports, laid out by the page's document writers under the company's branding. */
export function adminTableDocuments(branding: () => BrandingRecord): TableDocumentBuilder {
  return async (format, title, headings, rows) => {
    // TODO(issue 33): Excel workbooks, once the workbook writer is part of the exports.
    if (format !== "pdf") throw new AppError("NOT_ALLOWED", "Excel files cannot be made in this version.");
    const { companyName, appDisplayName, logoDataUrl } = branding();
    const { context } = makeExportContext({ answerText: "", title, companyName, appName: appDisplayName, logoDataUrl });
    return buildPdf({ title, blocks: [{ kind: "table", headers: headings.map(plain), rows: rows.map((cells) => cells.map(plain)) }] }, context);
  };
}
