// The server codes the functions answer, with their HTTP status and the text behind them.
export const CODES = {
  BAD_REQUEST: [400, 'The request was not accepted. Please try again.'],
  FORBIDDEN: [403, 'You are not allowed to do this.'],
  RATE_LIMITED: [429, 'Too many requests. Please wait a minute and try again.'],
  INTERNAL: [500, 'Something went wrong. Please try again.'],
  SETUP_DONE: [409, 'This company server is already set up.'],
  CONNECTION_CODE_INVALID: [403, 'This PC connection code is not valid. Please ask your Admin for the current code.'],
  DEVICE_NOT_REGISTERED: [403, 'This PC is not connected to your company server. Please enter the PC connection code from your Admin.'],
  DEVICE_RELEASED: [403, 'This PC was released by your Administrator.'],
  DEVICE_NOT_VERIFIED: [401, 'This PC could not prove its identity. Please enter the PC connection code from your Admin again.'],
  REQUEST_EXPIRED: [400, 'The clock of this PC is wrong. Please correct the date and time, then try again.'],
  REQUEST_REPLAYED: [409, 'This request was already used. Please try again.'],
  INVALID_CREDENTIALS: [401, 'The username or password is incorrect.'],
  ACCOUNT_LOCKED: [423, 'This account is locked after too many wrong passwords. Please ask your Administrator to unlock it.'],
  ACCOUNT_DISABLED: [403, 'This account is disabled. Please contact your Administrator.'],
  BAD_SIGNATURE: [401, 'Your session has ended. Please sign in again.'],
  ADMIN_PC_NOT_APPROVED: [403, 'Admin sign-in is allowed only on approved PCs. Please use an approved PC.'],
  LEVEL2_INVALID: [401, 'The Level-2 password is not correct.'],
  PASSWORD_REUSED: [409, 'The new password must be different from the Level-2 password.'],
  LEVEL2_LOCKED: [423, 'Uploads are locked after too many wrong Level-2 passwords. Please ask your Administrator.'],
  UPLOAD_DAMAGED: [409, 'The upload was damaged. Please try again.'],
  UPLOAD_TYPE: [415, 'This file type is not allowed.'],
  UPLOAD_CHECKING: [409, 'Your company server is still checking the file. Please try again.'],
  NOT_FOUND: [404, 'This item no longer exists. Please reload and try again.'],
} as const satisfies Record<string, readonly [number, string]>;

export type Code = keyof typeof CODES;
