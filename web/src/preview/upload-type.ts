// The eight kinds of upload, read from a file name, with what the dock calls them and saves them as.
export type UploadType = "pdf" | "docx" | "xlsx" | "pptx" | "txt" | "csv" | "png" | "jpg";

interface UploadTypeInfo {
  extensions: readonly string[];
  mimeType: string;
  kindLabel: string;
  filterName: string;
}

export const UPLOAD_TYPES: Readonly<Record<UploadType, UploadTypeInfo>> = {
  pdf: { extensions: ["pdf"], mimeType: "application/pdf", kindLabel: "Uploaded PDF", filterName: "PDF document" },
  docx: {
    extensions: ["docx"],
    mimeType: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    kindLabel: "Uploaded Word document",
    filterName: "Word document",
  },
  xlsx: {
    extensions: ["xlsx"],
    mimeType: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    kindLabel: "Uploaded Excel workbook",
    filterName: "Excel workbook",
  },
  pptx: {
    extensions: ["pptx"],
    mimeType: "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    kindLabel: "Uploaded PowerPoint presentation",
    filterName: "PowerPoint presentation",
  },
  txt: { extensions: ["txt"], mimeType: "text/plain", kindLabel: "Uploaded text file", filterName: "Text file" },
  csv: { extensions: ["csv"], mimeType: "text/csv", kindLabel: "Uploaded CSV file", filterName: "CSV file" },
  png: { extensions: ["png"], mimeType: "image/png", kindLabel: "Uploaded image", filterName: "PNG image" },
  jpg: { extensions: ["jpg", "jpeg"], mimeType: "image/jpeg", kindLabel: "Uploaded image", filterName: "JPEG image" },
};

/** The last path component without trailing dots and spaces, its text after the last "." in lower case. */
export function fileExtension(fileName: string): string | null {
  const base = (fileName.split(/[\\/]/).pop() ?? "").replace(/[. ]+$/, "");
  const dot = base.lastIndexOf(".");
  if (dot <= 0) return null;
  return base.slice(dot + 1).toLowerCase();
}

export function uploadTypeOf(fileName: string): UploadType | null {
  const extension = fileExtension(fileName);
  if (extension === null) return null;
  const entry = Object.entries(UPLOAD_TYPES).find(([, info]) => info.extensions.includes(extension));
  return entry ? (entry[0] as UploadType) : null;
}
