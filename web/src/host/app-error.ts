import { GENERAL_MESSAGE, isKnownCode, messageOfCode } from "./error-codes";

/** The page's one error: a code to branch on and the message shown to the user. */
export class AppError extends Error {
  readonly code: string;

  constructor(code: string, message: string = messageOfCode(code)) {
    super(message);
    this.name = "AppError";
    this.code = code;
  }
}

/** An `AppError` for any caught value: itself, the known code it names, else "INTERNAL". */
export function toAppError(failure: unknown): AppError {
  if (failure instanceof AppError) return failure;
  if (isKnownCode(failure)) return new AppError(failure);
  return new AppError("INTERNAL");
}

export function errorMessage(failure: unknown): string {
  return failure instanceof AppError ? failure.message : GENERAL_MESSAGE;
}

export function errorCode(failure: unknown): string {
  return failure instanceof AppError ? failure.code : "INTERNAL";
}
