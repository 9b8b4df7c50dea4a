// What the upload dialog says, as the design words it.

export const UPLOAD_TEXTS = {
  title: "Upload a file",
  notice: "Your Admin is notified of every upload. The file text is sent to the AI model set by your Admin.",
  choose: "Choose a file…",
  checking: "Checking the file…",
  password: "Level-2 password",
  reason: "Reason for the upload",
  description: "Description",
  upload: "Upload",
  cancel: "Cancel",
  close: "Close",
  done: "The file was uploaded.",
} as const;

export const STAGE_TEXTS = {
  level2: "Checking your Level-2 password…",
  prepare: "Registering the upload…",
  upload: "Sending the file to your company server…",
  verify: "Your company server is checking the file’s fingerprint…",
  confirm: "Checking the fingerprint of the uploaded file…",
} as const;

export type UploadStage = keyof typeof STAGE_TEXTS;

export const CHECK_MESSAGES = {
  refused: "Macro files (such as .xlsm, .docm, .pptm) and programs cannot be uploaded.",
  typeNotAllowed: (labels: readonly string[]) => `This file type is not allowed. You can upload: ${labels.join(", ")}.`,
  noTypeAllowed: "Your Administrator has not allowed any file types for upload.",
  empty: "This file is empty.",
  tooLarge: (limit: string) => `This file is larger than the upload limit of ${limit}.`,
  notReal: (label: string) => `This file is not a real ${label} file, or it contains macros, so it cannot be uploaded.`,
  hashCancelled: "The check of the file was stopped. Choose the file again to upload it.",
  hashFailed: "The file could not be read on this PC. Please choose it again.",
} as const;

export const SEND_MESSAGES = {
  serverLimit: (limit: string | null) =>
    `This file is larger than your company server accepts${limit === null ? "" : ` (limit: ${limit})`}. Ask your Administrator.`,
  attemptsLeft: (message: string, left: number) =>
    `${message} ${left} ${left === 1 ? "attempt is" : "attempts are"} left before uploads are locked.`,
  readAgain: "The file could not be read again on this PC (it may have been changed or moved). Please choose it again.",
  storage: "The file could not be sent to your company server. Check your network, then enter your Level-2 password again.",
  stillChecking: "Your company server is still checking the file. Please try again.",
  forbidden: "Please enter your Level-2 password again.",
  damaged: "The upload was damaged. Please try again.",
  type: "This file type is not allowed.",
  cancelled: "The upload was cancelled. Enter your Level-2 password again to upload the file.",
} as const;
