import { afterEach, describe, expect, it } from "vitest";
import { installFakeIpc, removeFakeIpc } from "../../tests/fake-ipc";
import { AppError, errorCode, errorMessage } from "./app-error";
import { callHost } from "./call";
import { CONNECTION_CODE_MESSAGE, GENERAL_MESSAGE } from "./error-codes";

async function failureOf(rejection: unknown): Promise<AppError> {
  installFakeIpc(() => Promise.reject(rejection));
  try {
    await callHost("session_get", { key: "k" });
  } catch (failure) {
    return failure as AppError;
  }
  throw new Error("the call did not fail");
}

describe("host failures as AppError", () => {
  afterEach(removeFakeIpc);

  it.each([
    ["a host code", "NOT_ALLOWED", "NOT_ALLOWED", "This PC could not complete the request. Please contact your Administrator."],
    ["the host's code for a bad connection code", "INVALID_CODE", "INVALID_CODE", CONNECTION_CODE_MESSAGE],
    ["a broker code", "BROKER_BUSY", "BROKER_BUSY", expect.stringContaining("busy")],
    ["a page code", "BAD_RESPONSE", "BAD_RESPONSE", "The server sent an answer the app could not understand. Please try again."],
    ["a server code", "CONNECTION_CODE_INVALID", "CONNECTION_CODE_INVALID", CONNECTION_CODE_MESSAGE],
    ["CANCELLED with the general message", "CANCELLED", "CANCELLED", GENERAL_MESSAGE],
    ["the shell's refusal of a command", "Command session_get not allowed by ACL", "INTERNAL", GENERAL_MESSAGE],
    ["the shell's argument error", "invalid args `key` for command `session_get`", "INTERNAL", GENERAL_MESSAGE],
    ["an empty carried code", "", "INTERNAL", GENERAL_MESSAGE],
    ["a code in lower case", "not_allowed", "INTERNAL", GENERAL_MESSAGE],
    ["a name every object inherits", "constructor", "INTERNAL", GENERAL_MESSAGE],
    ["an object holding a code", { code: "IO" }, "INTERNAL", GENERAL_MESSAGE],
    ["a thrown Error", new Error("IO"), "INTERNAL", GENERAL_MESSAGE],
  ])("%s", async (_name, rejection, code, message) => {
    const failure = await failureOf(rejection);
    expect(failure).toBeInstanceOf(AppError);
    expect(failure.name).toBe("AppError");
    expect(failure.code).toBe(code);
    expect(failure.message).toEqual(message);
  });

  it("passes an AppError through as it is", async () => {
    const original = new AppError("FILE_SIZE", "too big");
    expect(await failureOf(original)).toBe(original);
  });

  it("fails with INTERNAL when the host's object is missing", async () => {
    removeFakeIpc();
    await expect(callHost("app_info")).rejects.toMatchObject({ code: "INTERNAL", message: GENERAL_MESSAGE });
  });

  it("reads the message and code of any caught value", () => {
    const failure = new AppError("IO");
    expect([errorCode(failure), errorMessage(failure)]).toEqual(["IO", failure.message]);
    expect([errorCode(new TypeError("x")), errorMessage("x")]).toEqual(["INTERNAL", GENERAL_MESSAGE]);
  });
});
