// The dock's own texts, as users read them.
export const DOWNLOAD = "Download";
export const PREPARING = "Preparing the preview";
export const DOWNLOADING = "Downloading the file from your company server for the preview…";
export const PREVIEW_FAILED = "The preview could not be made. Please close it and try again.";

export const NO_PREVIEW_TYPE = "This type of file cannot be previewed.";
export const UNAVAILABLE = "The file could not be opened from your company server. Check your network and try again.";
export const DAMAGED =
  "This file does not match its upload record (the fingerprint check failed), so it is not shown. Please tell your Administrator.";

export const LARGE_PART_SHOWN = "This file is large: only its first part is shown here. Download saves the whole file.";
export const TOO_LARGE = "This file is too large to be shown here. Download saves the whole file.";

export const ROWS_CUT = "Only the first 1,000 rows of each sheet are shown. Download the file to see everything.";
export const COLUMNS_CUT = "Only the first 200 columns of each sheet are shown. Download the file to see everything.";

export const PDF_PASSWORD = "This PDF is protected with a password, so it cannot be previewed. You can still download it.";
export const PDF_FAILED = "The PDF preview could not be shown. You can still download the file.";
export const IMAGE_FAILED = "The picture cannot be shown here. You can still download the file.";
export const NO_TEXT = "This file has no text.";
export const NO_SHEETS = "This workbook has no sheets.";
export const EMPTY_SHEET = "This sheet is empty.";
export const FORMULA_TITLE = "Formula (calculated when the file is opened in Excel)";
export const EMAIL_NOTE =
  "Download saves an .eml file. The app does not send email; use your own email program if your company allows it.";
