import { AppError } from "../host/app-error";
import { isObject } from "../host/validate";

const SERVER_CODE = /^[A-Z][A-Z0-9_]{1,39}$/;

/** A refusal from the server, with the answer's fields beside its error (such as `attemptsLeft`). */
export class ServerRefusal extends AppError {
  constructor(
    code: string,
    readonly fields: Readonly<Record<string, unknown>>,
  ) {
    super(code);
  }
}

function codeOf(response: Response, body: unknown): string {
  const code = isObject(body) && isObject(body.error) ? body.error.code : undefined;
  if (typeof code === "string" && SERVER_CODE.test(code)) return code;
  return response.status === 429 ? "RATE_LIMITED" : "INTERNAL";
}

async function jsonOf(response: Response): Promise<unknown> {
  try {
    return await response.json();
  } catch {
    // No JSON: the status decides.
    return null;
  }
}

/** The code of a failed answer: the server's own when well formed, else one the status implies. */
export async function serverErrorCode(response: Response): Promise<string> {
  return codeOf(response, await jsonOf(response));
}

export async function serverFailure(response: Response): Promise<ServerRefusal> {
  const body = await jsonOf(response);
  return new ServerRefusal(codeOf(response, body), isObject(body) ? body : {});
}

/** A successful answer's JSON through the page's check for it; anything else is "BAD_RESPONSE". */
export async function readAnswer<T>(response: Response, read: (body: unknown) => T): Promise<T> {
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    throw new AppError("BAD_RESPONSE");
  }
  try {
    return read(body);
  } catch {
    throw new AppError("BAD_RESPONSE");
  }
}
