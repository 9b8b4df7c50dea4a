// The export feature's own texts, used as they stand.

export const DEFAULT_APP_NAME = "Corvane AI";
export const NOTICE = "AI-assisted draft — review before use";
export const EXPORT_NAME_FALLBACK = "Corvane AI export";

export const SECTION_REQUIRED = "the section for this type is required";
export const SERIES_LENGTH = "every series needs one value per label";

export const LOGO_LEFT_OUT = "The company logo was left out because it is not a PNG image of at most 2 MB.";
export const ANSWER_CUT = "The answer is very long; only its first 1,000,000 characters are in the document.";
export const DESCRIPTION_INVALID =
  "The file details in the answer were not valid, so the answer was saved as a Word document.";
export const EMPTY_ANSWER = "The answer was empty.";

export function buildFailedWarning(label: string): string {
  return `The ${label} could not be made from the answer, so the answer was saved as a Word document.`;
}

export const LOG_FAILED =
  "The file is saved, but the download could not be recorded on your company server. Please tell your Administrator.";
export const DOWNLOAD = "Download";
