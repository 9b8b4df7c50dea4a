/** The file types a company may allow for upload, in the order they are named to the user. */
export const UPLOAD_TYPES = [
  { type: "pdf", extensions: ["pdf"], mimeType: "application/pdf", label: "PDF" },
  {
    type: "docx",
    extensions: ["docx"],
    mimeType: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    label: "Word (.docx)",
  },
  {
    type: "xlsx",
    extensions: ["xlsx"],
    mimeType: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    label: "Excel (.xlsx)",
  },
  {
    type: "pptx",
    extensions: ["pptx"],
    mimeType: "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    label: "PowerPoint (.pptx)",
  },
  { type: "txt", extensions: ["txt"], mimeType: "text/plain", label: "Text (.txt)" },
  { type: "csv", extensions: ["csv"], mimeType: "text/csv", label: "CSV" },
  { type: "png", extensions: ["png"], mimeType: "image/png", label: "PNG" },
  { type: "jpg", extensions: ["jpg", "jpeg"], mimeType: "image/jpeg", label: "JPG" },
] as const;

export type UploadTypeEntry = (typeof UPLOAD_TYPES)[number];
export type UploadTypeName = UploadTypeEntry["type"];

/** Never uploadable, whatever the administrator allows: macro-enabled and legacy Office files, programs, scripts. */
export const REFUSED_EXTENSIONS: ReadonlySet<string> = new Set(
  (
    "docm dotm xlsm xltm xlam xlsb xla pptm potm ppsm ppam sldm doc dot xls xlt ppt pot pps exe com bat cmd msi " +
    "msp mst scr pif cpl dll sys drv ocx ps1 psm1 psd1 vbs vbe js jse mjs cjs wsf wsh wsc hta jar lnk url reg inf " +
    "scf sh app apk appx appxbundle msix msixbundle gadget iso img vhd vhdx chm application xll py pyw html htm svg"
  ).split(" "),
);

/**
 * The extension of a name: of its last path component, without trailing dots and spaces, the text after the
 * last "." (a leading dot does not count), in lower case; "" when there is none.
 */
export function extensionOf(name: string): string {
  const last = (name.split(/[\\/]/).at(-1) ?? "").replace(/[. ]+$/, "");
  const dot = last.lastIndexOf(".");
  return dot > 0 ? last.slice(dot + 1).toLowerCase() : "";
}

export function typeOfExtension(extension: string): UploadTypeEntry | null {
  return UPLOAD_TYPES.find((entry) => (entry.extensions as readonly string[]).includes(extension)) ?? null;
}

/** The allowed types in their own order, whatever order the policy names them in. */
export function allowedEntries(allowedTypes: readonly string[]): UploadTypeEntry[] {
  return UPLOAD_TYPES.filter((entry) => allowedTypes.includes(entry.type));
}

/** The extensions the file dialog offers. */
export function pickerExtensions(allowedTypes: readonly string[]): string[] {
  return allowedEntries(allowedTypes).flatMap((entry) => [...entry.extensions]);
}
