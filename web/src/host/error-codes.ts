// Error codes the page understands, each with the message a user sees.

export const GENERAL_MESSAGE = "Something went wrong. Please try again.";

export const CONNECTION_CODE_MESSAGE =
  "This PC connection code is not valid. Please ask your Admin for the current code.";

/** Codes the page raises itself. */
const PAGE_MESSAGES: Readonly<Record<string, string>> = {
  SERVER_UNREACHABLE:
    "Can’t reach your company server. Check your network — the app will retry automatically.",
  BAD_RESPONSE: "The server sent an answer the app could not understand. Please try again.",
  MFA_FAILED: "That code is not correct. Please enter the current 6-digit code from your authenticator app.",
  NOT_ACTIVATED:
    "This PC is not connected to your company server yet. Please enter the PC connection code from your Admin.",
};

/** Codes the company server sends, and "LOAD_FAILED" for a paged read that could not finish. */
const SERVER_MESSAGES: Readonly<Record<string, string>> = {
  BAD_REQUEST: "The request was not accepted. Please try again.",
  FORBIDDEN: "You are not allowed to do this.",
  RATE_LIMITED: "Too many requests. Please wait a minute and try again.",
  INTERNAL: GENERAL_MESSAGE,
  SETUP_DONE: "This company server is already set up.",
  CONNECTION_CODE_INVALID: CONNECTION_CODE_MESSAGE,
  DEVICE_NOT_REGISTERED:
    "This PC is not connected to your company server. Please enter the PC connection code from your Admin.",
  DEVICE_RELEASED: "This PC was released by your Administrator.",
  DEVICE_NOT_VERIFIED:
    "This PC could not prove its identity. Please enter the PC connection code from your Admin again.",
  REQUEST_EXPIRED: "The clock of this PC is wrong. Please correct the date and time, then try again.",
  REQUEST_REPLAYED: "This request was already used. Please try again.",
  INVALID_CREDENTIALS: "The username or password is incorrect.",
  ACCOUNT_LOCKED:
    "This account is locked after too many wrong passwords. Please ask your Administrator to unlock it.",
  ACCOUNT_DISABLED: "This account is disabled. Please contact your Administrator.",
  ADMIN_PC_NOT_APPROVED: "Admin sign-in is allowed only on approved PCs. Please use an approved PC.",
  BAD_SIGNATURE: "Your session has ended. Please sign in again.",
  LEVEL2_INVALID: "The Level-2 password is not correct.",
  LEVEL2_LOCKED: "Uploads are locked after too many wrong Level-2 passwords. Please ask your Administrator.",
  PASSWORD_REUSED: "The new password must be different from the Level-2 password.",
  UPLOAD_DAMAGED: "The upload was damaged. Please try again.",
  UPLOAD_TYPE: "This file type is not allowed.",
  UPLOAD_CHECKING: "Your company server is still checking the file. Please try again.",
  NOT_FOUND: "This item no longer exists. Please reload and try again.",
  LOAD_FAILED: "This section could not be loaded. Check your network and try again.",
};

/** Codes the host sends; "CANCELLED" and "INTERNAL" show the general message. */
const HOST_MESSAGES: Readonly<Record<string, string>> = {
  INVALID_CODE: CONNECTION_CODE_MESSAGE,
  NOT_ALLOWED: "This PC could not complete the request. Please contact your Administrator.",
  CANCELLED: GENERAL_MESSAGE,
  IO: "The app could not read or write its protected files on this PC. Please restart the app.",
  INTERNAL: GENERAL_MESSAGE,
  SUPABASE_ACCESS_NEEDED: "Please connect your Supabase account again to continue the server setup.",
  SUPABASE_FREE_LIMIT:
    "Your Supabase account has no free project left (Supabase allows two free projects per person). " +
    "Pause or delete a free project you no longer need in the Supabase dashboard, or choose a paid plan " +
    "for this organisation, then press Try again.",
  SUPABASE_REFUSED:
    "Supabase did not accept this step. Please check that you are signed in to Supabase with your company " +
    "e-mail, then press Try again.",
  SUPABASE_UNREACHABLE:
    "Supabase could not be reached. Please check the internet connection and press Try again; finished " +
    "parts are not repeated.",
  PROJECT_NOT_READY: "Supabase is still preparing the project. Please press Try again in a few minutes.",
  BUNDLE_INVALID:
    "The server files inside this copy of Corvane AI are damaged. Please reinstall Corvane AI from the " +
    "Microsoft Store or from the Halvreth website.",
  SERVER_FUNCTIONS_MISSING: "Follow the guide section 'Copy the server functions', then press Check again.",
  SERVER_AUTH_SETTINGS: "Follow the guide section 'Sign-in settings', then press Check again.",
  BROKER_BUSY:
    "The Supabase sign-in service is busy for today. Please try again later; the setup goes on from the same step.",
  BROKER_UNREACHABLE:
    "The Supabase sign-in service cannot be reached. Please check the internet connection and press Try " +
    "again; the setup goes on from the same step.",
};

const TABLES = [PAGE_MESSAGES, SERVER_MESSAGES, HOST_MESSAGES];

export function isKnownCode(value: unknown): value is string {
  return typeof value === "string" && TABLES.some((table) => Object.hasOwn(table, value));
}

/** The message of a code: the page's table first, then the server's, then the host's. */
export function messageOfCode(code: string): string {
  for (const table of TABLES) {
    if (Object.hasOwn(table, code)) return table[code] as string;
  }
  return GENERAL_MESSAGE;
}
