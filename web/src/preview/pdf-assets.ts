/** Where the page's build puts pdf.js's decoders, fonts, character maps and colour profiles. */
export const PDF_ASSETS_FOLDER = "pdfjs";

/** The folders of the pdf.js package copied there, under the same names. */
export const PDF_ASSET_FOLDERS = ["wasm", "standard_fonts", "cmaps", "iccs"] as const;
