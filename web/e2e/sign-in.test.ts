import { randomBytes } from "node:crypto";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useCompanyServer } from "./company-server";
import { FakeHost } from "./fake-host/fake-host";
import { screen, useHarness } from "./harness";
import { callFunction, createUser, currentTotpStep, enrolAuthenticator, NodePc, totpCode } from "./server-accounts";

const TEXTS = {
  forced: "Your Administrator signed you out. Please sign in again if you need to continue.",
  idle: "You were signed out because the app was not used for a while.",
  released: "This PC was released by your Administrator.",
  notRegistered: "This PC is not connected to your company server. Please enter the PC connection code from your Admin.",
  notVerified: "This PC could not prove its identity. Please enter the PC connection code from your Admin again.",
  expired: "The clock of this PC is wrong. Please correct the date and time, then try again.",
  recoveryInvalid: "The username or recovery code is incorrect.",
  recovered: "Your password was reset. 1 recovery code is left. Please sign in with the new password.",
  wrongCode: "That code is not correct. Please enter the current 6-digit code from your authenticator app.",
};
const SIGN_IN_TIME_KEY = "cva.signInAt.v1";

/** A six-digit code that no step near now accepts. */
function unusedCode(secret: string): string {
  const near = [-2, -1, 0, 1, 2].map((offset) => totpCode(secret, currentTotpStep() + offset));
  return ["000000", "111111", "222222", "333333", "444444", "555555"].find((code) => !near.includes(code))!;
}

const companyServer = useCompanyServer();
const harness = useHarness(() => ({ browserArgs: [companyServer().trustFlag] }));

/** A PC with the saved connection, registered on the server unless told otherwise. */
async function connectedHost(fields: { registered?: boolean; released?: boolean } = {}) {
  const { backendUrl, publishableKey } = companyServer();
  const host = new FakeHost({ connection: { backendUrl, publishableKey } });
  if (fields.registered ?? true) {
    await companyServer().control("POST", "devices", { publicKey: host.device.info().devicePublicKey, released: fields.released });
  }
  return host;
}

async function signInOnPage(page: Page, username: string, password = "Correct horse 7") {
  const form = await screen(page, "signin");
  await form.locator('input[name="username"]').fill(username);
  await form.locator('input[name="password"]').fill(password);
  await form.locator('button[type="submit"]').click();
}

const shownMessage = async (page: Page, name: string) => (await screen(page, name)).locator(".message").textContent();

/** The events the page recorded with `log_session_end` since the log was last emptied. */
async function sessionEndEvents(): Promise<string[]> {
  const logged = (await companyServer().control("GET", "requests?path=/rest/v1/rpc/log_session_end")) as {
    method: string;
    body: string;
  }[];
  return logged.filter((request) => request.method === "POST").map((request) => JSON.parse(request.body).p_event);
}

/** Broadcasts until a member of the channel has joined and received it. */
async function forceLogout(topic: string, reason: string) {
  await expect
    .poll(
      async () => {
        const sent = await companyServer().control("POST", "broadcast", { topic, event: "force_logout", payload: { reason } });
        return (sent as { delivered: number }).delivered;
      },
      { timeout: 15_000, interval: 250 },
    )
    .toBeGreaterThan(0);
}

describe("the main road of a PC and its user", () => {
  it("connects with a code, signs in, passes the second factor and is restored after a restart", async () => {
    await createUser(companyServer(), "dana", { displayName: "Dana Iyer" });
    const adminPc = await new NodePc().register(companyServer());
    const secret = await enrolAuthenticator(companyServer(), await adminPc.signIn(companyServer(), "dana"));
    const { code } = (await companyServer().control("POST", "connection-codes")) as { code: string };

    const host = new FakeHost();
    const page = await harness().open(host);
    await (await screen(page, "first_start")).locator('[role="tab"][data-tab="signin"]').click();
    const connect = await screen(page, "connect_pc");
    await connect.locator("textarea").fill(`  ${code}\n`);
    await connect.locator('button[type="submit"]').click();
    await screen(page, "signin");
    expect(host.connection).toEqual({ backendUrl: companyServer().backendUrl, publishableKey: companyServer().publishableKey });

    const sent = page.waitForRequest((request) => request.url().endsWith("/functions/v1/sign-in"));
    await signInOnPage(page, "Dana");
    expect(JSON.parse((await sent).postData()!).username).toBe("Dana");
    const mfa = await screen(page, "mfa");
    await mfa.locator('input[name="code"]').fill(unusedCode(secret));
    await mfa.locator('button[type="submit"]').click();
    expect(await mfa.locator('[role="alert"]').textContent()).toBe(TEXTS.wrongCode);
    await mfa.locator('input[name="code"]').fill(totpCode(secret, currentTotpStep() + 1));
    await mfa.locator('button[type="submit"]').click();
    await screen(page, "app");

    await page.reload();
    await screen(page, "app");
    expect(await page.locator('[data-screen="signin"]').count()).toBe(0);
  });

  it("does not restore a sign-in 12 hours old", async () => {
    await createUser(companyServer(), "esha");
    const host = await connectedHost();
    const page = await harness().open(host);
    await signInOnPage(page, "esha");
    await screen(page, "app");
    const signedInAt = Number(host.sessions.get(SIGN_IN_TIME_KEY));
    host.sessions.set(SIGN_IN_TIME_KEY, String(signedInAt - 11 * 3_600));
    await page.reload();
    await screen(page, "app");
    host.sessions.set(SIGN_IN_TIME_KEY, String(signedInAt - 12 * 3_600));
    await page.reload();
    // Not restored at all: a restored session would end at once with the maximum-length message.
    await screen(page, "signin");
    expect(await page.locator('[data-message="sign-in"]').count()).toBe(0);
  });

  it("a second PC connects with a code that an administrator issued after setup", async () => {
    await createUser(companyServer(), "kiran", { role: "admin" });
    await createUser(companyServer(), "lata");
    const adminPc = await new NodePc().register(companyServer());
    const issued = await callFunction(companyServer(), "admin-connection-code", { action: "issue" }, await adminPc.signIn(companyServer(), "kiran"));
    expect(issued.status).toBe(200);

    const second = new FakeHost({ codeFile: `${issued.body.code as string}\n` });
    const page = await harness().open(second);
    await signInOnPage(page, "lata");
    await screen(page, "app");
    expect(second.connection?.backendUrl).toBe(companyServer().backendUrl);
  });
});

describe("a lost authenticator", () => {
  it("is replaced by a new password set with a recovery code, after which the password alone signs in", async () => {
    await createUser(companyServer(), "mona");
    const pc = await new NodePc().register(companyServer());
    await enrolAuthenticator(companyServer(), await pc.signIn(companyServer(), "mona"));
    await companyServer().control("POST", "recovery-codes", { username: "mona", codes: ["WXYZ-2345-ABCD", "KLMN-6789-PQRS"] });
    const page = await harness().open(await connectedHost());
    await signInOnPage(page, "mona");
    await (await screen(page, "mfa")).getByRole("button", { name: "Lost your authenticator?" }).click();
    const recovery = await screen(page, "recovery");
    await recovery.locator('input[name="username"]').fill("mona");
    await recovery.locator('input[name="newPassword"]').fill("Fresh start 99");
    for (const code of ["WXYZ-2345-ABCE", "wxyz 2345 abcd"]) {
      await recovery.locator('input[name="recoveryCode"]').fill(code);
      await recovery.locator('button[type="submit"]').click();
      if (code.startsWith("W")) {
        await expect.poll(() => recovery.locator('[role="alert"]').textContent()).toBe(TEXTS.recoveryInvalid);
      }
    }
    expect(await shownMessage(page, "signin")).toBe(TEXTS.recovered);
    await signInOnPage(page, "mona", "Fresh start 99");
    await screen(page, "app");
  });
});

describe("the end of a session", () => {
  it("comes with an administrator's forced sign-out of the user", async () => {
    const userId = await createUser(companyServer(), "farah");
    const page = await harness().open(await connectedHost());
    await signInOnPage(page, "farah");
    await screen(page, "app");
    await forceLogout(`user:${userId}`, "admin");
    expect(await shownMessage(page, "signin")).toBe(TEXTS.forced);
  });

  it("sends a PC released while in use, or at sign-in, to the sign-in screen with its reason", async () => {
    await createUser(companyServer(), "gopal");
    const host = await connectedHost();
    const page = await harness().open(host);
    await signInOnPage(page, "gopal");
    await screen(page, "app");
    await forceLogout(`device:${host.device.info().deviceId}`, "released");
    expect(await shownMessage(page, "signin")).toBe(TEXTS.released);

    const released = await harness().open(await connectedHost({ released: true }));
    await signInOnPage(released, "gopal");
    await expect.poll(() => released.locator('[data-message="sign-in"]').textContent()).toBe(TEXTS.released);
  });

  it("sends a PC the server does not know back to the connection code", async () => {
    await createUser(companyServer(), "hema");
    const page = await harness().open(await connectedHost({ registered: false }));
    await signInOnPage(page, "hema");
    expect(await shownMessage(page, "first_start")).toBe(TEXTS.notRegistered);
    expect(await page.locator('[role="tab"][aria-selected="true"]').getAttribute("data-tab")).toBe("signin");
  });

  it("comes when the user signs out, recorded as such", async () => {
    await createUser(companyServer(), "jyoti");
    const page = await harness().open(await connectedHost());
    await signInOnPage(page, "jyoti");
    await companyServer().control("DELETE", "requests");
    await (await screen(page, "app")).getByRole("button", { name: "Sign out" }).click();
    await screen(page, "signin");
    expect(await page.locator('[data-message="sign-in"]').count()).toBe(0);
    expect(await sessionEndEvents()).toEqual(["logout"]);
  });

  it("comes after the idle time on the page's clock, recorded as a time-out", async () => {
    await createUser(companyServer(), "indu");
    const page = await harness().open(await connectedHost(), { beforeLoad: (opened) => opened.clock.install() });
    await signInOnPage(page, "indu");
    await screen(page, "app");
    await companyServer().control("DELETE", "requests");
    await page.clock.fastForward(14 * 60_000);
    await screen(page, "app");
    await page.clock.fastForward(60_000 + 1_000);
    expect(await shownMessage(page, "signin")).toBe(TEXTS.idle);
    expect(await sessionEndEvents()).toEqual(["timeout"]);
  });
});

describe("the server refuses a sign-in", () => {
  it("with a forged signature, a replayed nonce or a stale time", async () => {
    await createUser(companyServer(), "jaya");
    const host = await connectedHost();
    const forged = await harness().open(host);
    await forged.route("**/functions/v1/sign-in", (route) => {
      const body = JSON.parse(route.request().postData()!);
      return route.continue({ postData: JSON.stringify({ ...body, signature: randomBytes(64).toString("base64url") }) });
    });
    await signInOnPage(forged, "jaya");
    await expect.poll(() => forged.locator('[role="alert"]').textContent()).toBe(TEXTS.notVerified);

    const page = await harness().open(host);
    const sent = page.waitForRequest((request) => request.url().endsWith("/functions/v1/sign-in"));
    await signInOnPage(page, "jaya");
    await screen(page, "app");
    const replayed = await callFunction(companyServer(), "sign-in", JSON.parse((await sent).postData()!));
    expect([replayed.status, (replayed.body.error as { code: string }).code]).toEqual([409, "REQUEST_REPLAYED"]);

    const late = await harness().open(await connectedHost(), { beforeLoad: (opened) => opened.clock.install({ time: Date.now() - 10 * 60_000 }) });
    await signInOnPage(late, "jaya");
    await expect.poll(() => late.locator('[role="alert"]').textContent()).toBe(TEXTS.expired);
  });
});
