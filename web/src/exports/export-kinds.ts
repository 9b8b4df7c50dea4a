/** The kinds of file a document description may ask for, in their fixed order. */
export const EXPORT_KINDS = ["docx", "xlsx", "pptx", "pdf", "chart", "diagram", "email"] as const;
export type ExportKind = (typeof EXPORT_KINDS)[number];

/** The description's section that carries a kind's content: a PDF is described as a Word document is. */
export function sectionOf(kind: ExportKind): Exclude<ExportKind, "pdf"> {
  return kind === "pdf" ? "docx" : kind;
}

/** How a kind is named in the warning when its file could not be made. */
export const BUILD_LABELS: Record<ExportKind, string> = {
  docx: "Word document",
  pdf: "PDF",
  xlsx: "Excel workbook",
  pptx: "PowerPoint presentation",
  chart: "chart",
  diagram: "diagram",
  email: "email",
};

/** How the preview names a kind. */
export const KIND_LABELS: Record<ExportKind, string> = {
  docx: "Word document",
  pdf: "PDF document",
  xlsx: "Excel workbook",
  pptx: "PowerPoint presentation",
  chart: "Chart",
  diagram: "Drawing",
  email: "Email",
};

export type FileExtension = "docx" | "xlsx" | "pptx" | "pdf" | "svg" | "png" | "eml";

/** The extension of the file each kind is saved as. */
export const FILE_EXTENSIONS: Record<ExportKind, FileExtension> = {
  docx: "docx",
  xlsx: "xlsx",
  pptx: "pptx",
  pdf: "pdf",
  chart: "svg",
  diagram: "svg",
  email: "eml",
};

export interface FileType {
  mimeType: string;
  filterName: string;
}

export const FILE_TYPES: Record<FileExtension, FileType> = {
  docx: {
    mimeType: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    filterName: "Word document",
  },
  xlsx: { mimeType: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", filterName: "Excel workbook" },
  pptx: {
    mimeType: "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    filterName: "PowerPoint presentation",
  },
  pdf: { mimeType: "application/pdf", filterName: "PDF document" },
  svg: { mimeType: "image/svg+xml", filterName: "SVG image" },
  png: { mimeType: "image/png", filterName: "PNG image" },
  eml: { mimeType: "message/rfc822", filterName: "Email message" },
};
