// The main road in the real window: the test build of the application, started by WebKit's WebDriver with
// per-user folders of its own, against the local stand-in of a company server seeded with a demo company.
// The steps run in order and build on each other. Run under xvfb-run (CTest does).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { closeWindow, invokeInPage, openWindow, testHome, waitFor } from "../webdriver/app-window.mjs";
import { STEP_TIMEOUT_MS, inScreen, startStandIn, tsxOf, waitForScreen } from "./stand-in.mjs";

const binary = process.env.CVA_APP_BINARY;
const devserver = process.env.CVA_DEVSERVER_DIR;
const artifacts = process.env.CVA_ARTIFACTS_DIR;
if (!binary || !devserver || !artifacts) {
  throw new Error("set CVA_APP_BINARY (the test build), CVA_DEVSERVER_DIR and CVA_ARTIFACTS_DIR");
}
const tsx = tsxOf(devserver);
// The demo user's department, as the chat names it.
const DEMO_DOMAIN = "Quality Assurance, Control & Validation";

// The code the demo user's authenticator app shows now.
const authenticatorCode = (secret) =>
  execFileSync(process.execPath, [tsx, "src/totp-code.ts", secret], { cwd: devserver, encoding: "utf8" }).trim();

// Every file below `dir`, with its bytes.
function filesBelow(dir) {
  return readdirSync(dir, { recursive: true })
    .map((name) => join(dir, name))
    .filter((path) => statSync(path).isFile())
    .map((path) => ({ path, bytes: readFileSync(path) }));
}

describe("the main road", () => {
  const { dirs, env, prepare, remove } = testHome("cva-e2e-");
  let standIn;
  let driver;
  const open = () => openWindow(binary, env, [`--trust-local-server=${standIn.certFile}`]);

  before(async () => {
    prepare();
    standIn = await startStandIn(devserver, ["--demo"]);
    driver = await open();
  });

  after(async () => {
    await closeWindow(driver);
    await standIn?.stop();
    remove();
  });

  test("the page reaches the stand-in over HTTPS with its one certificate, trusted for its address alone", async () => {
    const reach = (address) =>
      driver.run(
        `try {
           const answer = await fetch(args[0] + "/functions/v1/get-branding", { headers: { apikey: args[1] } });
           return { status: answer.status, companyName: (await answer.json()).companyName };
         } catch (failure) { return { failed: String(failure) }; }`,
        address,
        standIn.publishableKey,
      );
    assert.deepEqual(await reach(standIn.backendUrl), { status: 200, companyName: standIn.demo.companyName });
    // The certificate names localhost as well, so only the trust's own host rule keeps this one out.
    const other = await reach(standIn.backendUrl.replace("127.0.0.1", "localhost"));
    assert.ok(other.failed, `reached the stand-in under another name: ${JSON.stringify(other)}`);
  });

  test("connects this PC with the connection code", async () => {
    await waitForScreen(driver, "first_start");
    await driver.click(await inScreen(driver, "first_start", '[role="tab"][data-tab="signin"]'));
    await driver.type(await inScreen(driver, "connect_pc", 'textarea[name="connectionCode"]'), standIn.demo.connectionCode);
    await driver.click(await inScreen(driver, "connect_pc", 'button[type="submit"]'));
    await waitForScreen(driver, "signin");
    assert.deepEqual(await driver.run(invokeInPage, "connection_load"), {
      value: { backendUrl: standIn.backendUrl, publishableKey: standIn.publishableKey },
    });
  });

  test("signs in with the password and the authenticator's code", async () => {
    await driver.type(await inScreen(driver, "signin", 'input[name="username"]'), standIn.demo.username);
    await driver.type(await inScreen(driver, "signin", 'input[name="password"]'), standIn.demo.password);
    await driver.click(await inScreen(driver, "signin", 'button[type="submit"]'));
    await waitForScreen(driver, "mfa");
    await driver.type(await inScreen(driver, "mfa", 'input[name="code"]'), authenticatorCode(standIn.demo.totpSecret));
    await driver.click(await inScreen(driver, "mfa", 'button[type="submit"]'));
    await waitForScreen(driver, "app");
  });

  test("asks a question and reads the streamed answer", async () => {
    await driver.click(await driver.element(`return [...document.querySelectorAll('[data-screen="app"] nav button')].find((b) => b.textContent.trim() === "Chat");`));
    await waitForScreen(driver, "chat");
    // The user's own domain, by its name once the domain list has come from the server.
    await waitFor(
      async () => (await driver.run(`return document.querySelector('[data-screen="chat"] select option:checked')?.textContent;`)) === DEMO_DOMAIN,
      "the domain list",
      STEP_TIMEOUT_MS,
    );
    // Every state the last answer showed, from before the question is sent.
    await driver.run(`
      window.__answerStates = [];
      new MutationObserver(() => {
        const answer = [...document.querySelectorAll(".chat-answer")].at(-1);
        const seen = { state: answer?.dataset.state, text: answer?.querySelector(".md")?.textContent ?? "" };
        const last = window.__answerStates.at(-1);
        if (answer && (last?.state !== seen.state || last?.text !== seen.text)) window.__answerStates.push(seen);
      }).observe(document.querySelector(".chat-log"), { childList: true, subtree: true, characterData: true, attributes: true });`);
    const question = "What belongs in a deviation report?";
    await driver.type(await inScreen(driver, "chat", ".chat-box textarea"), question);
    await driver.click(await inScreen(driver, "chat", '.chat-box button[type="submit"]'));
    const states = () => driver.run("return window.__answerStates;");
    await waitFor(async () => (await states()).at(-1)?.state === "ok", "the answer's end", STEP_TIMEOUT_MS);
    const shown = await states();
    const answer = shown.at(-1).text.trim();
    // The stand-in's provider answers the question itself, in pieces that showed one after another.
    assert.match(answer, new RegExp(`^Answer to: ${question.replace("?", "\\?")}`));
    assert.match(answer, /This answer comes from the local stand-in\.$/);
    const partial = shown.filter((seen) => seen.state === "streaming" && seen.text !== "" && seen.text.length < answer.length);
    assert.ok(partial.length > 0, `the answer did not stream: ${JSON.stringify(shown)}`);

    const screenshot = await driver.screenshot();
    assert.deepEqual([...screenshot.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, "main-road.png"), screenshot);
  });

  test("quits, starts again and finds the session restored from the host's protected store", async () => {
    await closeWindow(driver);
    driver = undefined;
    // The session lives in the host's sealed store: no file of the per-user folders holds a token in clear.
    for (const { path, bytes } of [...filesBelow(dirs.data), ...filesBelow(dirs.config)]) {
      assert.equal(bytes.includes("refresh_token"), false, `${path} holds the session in clear`);
    }
    driver = await open();
    await waitForScreen(driver, "app");
  });

  // A second start focusing the first window is the window suite's "a second start under a window manager".
});
