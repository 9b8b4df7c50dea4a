import { describe, expect, it, vi } from "vitest";
import { AppError } from "../host/app-error";
import type { ServerClient } from "../server/server-client";
import { checkAdminForm, createAdministrator, type AdminForm } from "./admin-account";
import { FIELD_MESSAGES } from "./setup-texts";

const FORM: AdminForm = {
  username: " Admin.One ",
  displayName: " Asha Rao ",
  password: "first-pass-1",
  passwordAgain: "first-pass-1",
  level2Password: "second-pass-2",
  level2PasswordAgain: "second-pass-2",
};

describe("the administrator form", () => {
  it("gives the account with the user name trimmed and in lower case", () => {
    expect(checkAdminForm(FORM)).toEqual({
      ok: true,
      account: { username: "admin.one", displayName: "Asha Rao", password: "first-pass-1", level2Password: "second-pass-2" },
    });
  });

  it.each([
    ["a user name of two characters", { username: "ab" }, { username: FIELD_MESSAGES.username }],
    ["a user name beginning with a hyphen", { username: "-admin" }, { username: FIELD_MESSAGES.username }],
    ["an empty display name", { displayName: "  " }, { displayName: FIELD_MESSAGES.displayName }],
    ["a password without a digit", { password: "no-digits-here", passwordAgain: "no-digits-here" }, { password: FIELD_MESSAGES.password }],
    ["a password of 9 characters", { password: "short-p1x", passwordAgain: "short-p1x" }, { password: FIELD_MESSAGES.password }],
    ["a password of 73 bytes", { password: `a1${"é".repeat(36)}`, passwordAgain: `a1${"é".repeat(36)}` }, { password: FIELD_MESSAGES.password }],
    ["passwords that differ", { passwordAgain: "first-pass-2" }, { passwordAgain: FIELD_MESSAGES.passwordMismatch }],
    ["a Level-2 password equal to the password", { level2Password: "first-pass-1", level2PasswordAgain: "first-pass-1" }, { level2Password: FIELD_MESSAGES.level2SameAsPassword }],
    ["Level-2 passwords that differ", { level2PasswordAgain: "second-pass-3" }, { level2PasswordAgain: FIELD_MESSAGES.level2Mismatch }],
  ])("refuses %s", (_name, change, problems) => {
    expect(checkAdminForm({ ...FORM, ...change })).toEqual({ ok: false, problems });
  });
});

function serverAnswering(answer: unknown) {
  const callFunction = vi.fn(async (_name: string, _body: unknown, read: (answer: unknown) => unknown) => read(answer));
  return { client: { callFunction } as unknown as ServerClient, callFunction };
}

describe("creating the administrator", () => {
  const account = { username: "admin.one", displayName: "Asha Rao", password: "first-pass-1", level2Password: "second-pass-2" };

  it("calls the setup function without a user, the secret in its header and this PC's record in the body", async () => {
    const { client, callFunction } = serverAnswering({ ok: true, userId: "user-1" });
    await expect(createAdministrator(client, "secret-1", account, { deviceId: "d1" })).resolves.toBe("user-1");
    expect(callFunction).toHaveBeenCalledWith(
      "setup-company",
      { action: "createAdmin", ...account, device: { deviceId: "d1" } },
      expect.any(Function),
      { auth: "none", headers: { "x-corvaneai-setup-secret": "secret-1" } },
    );
  });

  it.each([[{ ok: true }], [{ userId: "" }], [{ userId: 7 }]])("takes %j as no answer", async (answer) => {
    const { client } = serverAnswering(answer);
    await expect(createAdministrator(client, "s", account, {})).rejects.toEqual(new AppError("BAD_RESPONSE"));
  });
});
