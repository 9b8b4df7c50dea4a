// The first administrator's setup in the real window: the test build of the application against the local
// stand-in of the platform. The host's provisioning reaches the platform's hosts through the stand-in's CA and
// port, the window reaches a new company server through a proxy of the test's own, and the test plays the
// browser of the sign-in. The steps of one road run in order and build on each other. Run under xvfb-run.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { closeWindow, invokeInPage, openWindow, testHome, waitFor } from "../webdriver/app-window.mjs";
import { browseSignIn, control, startPlatformProxy } from "./platform-reach.mjs";
import { STEP_TIMEOUT_MS, inScreen, startStandIn, waitForScreen } from "./stand-in.mjs";

const binary = process.env.CVA_APP_BINARY;
const devserver = process.env.CVA_DEVSERVER_DIR;
if (!binary || !devserver) throw new Error("set CVA_APP_BINARY (the test build) and CVA_DEVSERVER_DIR");
// A whole provisioning run: a project coming up, the migrations and every function deployed.
const RUN_TIMEOUT_MS = 150_000;
const ADMIN = { username: "admin.one", displayName: "Asha Rao", password: "first-pass-1", level2Password: "second-pass-2" };

// The stand-in, the window's proxy and one home per road; `open` starts the window pointed at all of them.
function road(prefix) {
  const home = testHome(prefix);
  const openedFile = join(home.home, "opened-addresses");
  const parts = { home, standIn: null, proxy: null, driver: null };
  parts.open = async () => {
    const { standIn, proxy } = parts;
    parts.driver = await openWindow(binary, home.env, [
      `--trust-local-server=${standIn.certFile}`,
      `--test-http-ca=${standIn.caFile}`,
      `--test-http-connect-to=${standIn.connectTo}`,
      `--test-opened-uri-file=${openedFile}`,
      `--test-web-proxy=${proxy.address}`,
    ]);
    return parts.driver;
  };
  parts.close = async () => {
    await closeWindow(parts.driver);
    parts.driver = null;
  };
  // The addresses the host has handed to the browser so far.
  parts.opened = () => (existsSync(openedFile) ? readFileSync(openedFile, "utf8").split("\n").filter(Boolean) : []);
  before(async () => {
    home.prepare();
    parts.standIn = await startStandIn(devserver, ["--control"]);
    parts.proxy = await startPlatformProxy(parts.standIn);
    await parts.open();
  });
  after(async () => {
    await closeWindow(parts.driver);
    await parts.proxy?.stop();
    await parts.standIn?.stop();
    home.remove();
  });
  return parts;
}

// The enabled button with this text.
const findButton = `return [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === args[0] && !b.disabled) ?? null;`;
const clickButton = async (driver, text) => {
  await waitFor(async () => (await driver.run(findButton, text)) !== null, `the button "${text}"`, STEP_TIMEOUT_MS);
  await driver.click(await driver.element(findButton, text));
};
// A field of the wizard, once its step shows it.
async function field(driver, name) {
  const shown = () => driver.run(`return document.querySelector('[data-screen="setup"] [name="' + args[0] + '"]') !== null;`, name);
  await waitFor(shown, `the field "${name}"`, STEP_TIMEOUT_MS);
  return inScreen(driver, "setup", `[name="${name}"]`);
}
const wizardStep = (driver) => driver.run(`return document.querySelector('[data-screen="setup"]')?.dataset.step ?? null;`);
const waitForStep = (driver, step) => waitFor(async () => (await wizardStep(driver)) === step, `step ${step}`, STEP_TIMEOUT_MS);
const statusShown = (driver, text, timeoutMs = STEP_TIMEOUT_MS) =>
  waitFor(
    () => driver.run(`return [...document.querySelectorAll('[role="status"]')].some((s) => s.textContent.trim() === args[0]);`, text),
    `"${text}"`,
    timeoutMs,
  );

// A select set as the user's choice is: the value, then the change event the page listens for.
const choose = (driver, name, value) =>
  driver.run(
    `const select = document.querySelector('[data-screen="setup"] select[name="' + args[0] + '"]');
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, args[1]);
     select.dispatchEvent(new Event("change", { bubbles: true }));`,
    name,
    value,
  );

// Every distinct picture of the run's steps, {step: status}, from now on.
const watchRun = (driver) =>
  driver.run(`
    window.__runSeen = [];
    const take = () => {
      const rows = [...document.querySelectorAll("[data-run-step]")].map((row) => [row.dataset.runStep, row.dataset.status]);
      const text = JSON.stringify(rows);
      if (rows.length > 0 && window.__runSeen.at(-1) !== text) window.__runSeen.push(text);
    };
    new MutationObserver(take).observe(document.body, { childList: true, subtree: true, attributes: true });`);
const runSeen = async (driver) => (await driver.run("return window.__runSeen;")).map((text) => JSON.parse(text));

// A picture in which one step works while an earlier one is finished and a later one still waits.
const showsOneStepAtWork = (rows) => {
  const active = rows.findIndex(([, status]) => status === "active");
  return active > 0 && rows[active - 1][1] === "done" && rows.slice(active + 1).some(([, status]) => status === "waiting");
};

async function startWizardOn(driver, tile) {
  await waitForScreen(driver, "first_start");
  await clickButton(driver, "Start setup");
  await waitForScreen(driver, "setup");
  await driver.click(await inScreen(driver, "setup", `[data-tile="${tile}"]`));
  await clickButton(driver, "Continue");
}

// From the ready server on: the administrator's account, this PC connected, the administrator signed in to
// that server and the wizard finished.
async function administratorSignsIn(road, serverUrl) {
  const { driver } = road;
  // The window trusts the stand-in's certificate for the new server's own host name too.
  const host = new URL(serverUrl).hostname;
  assert.deepEqual(await driver.run(invokeInPage, "test_trust_local_server_for", { host }), { value: null });
  await clickButton(driver, "Continue");
  await waitForStep(driver, "4");
  for (const [name, value] of [
    ["username", ADMIN.username],
    ["displayName", ADMIN.displayName],
    ["password", ADMIN.password],
    ["passwordAgain", ADMIN.password],
    ["level2Password", ADMIN.level2Password],
    ["level2PasswordAgain", ADMIN.level2Password],
  ]) {
    await driver.type(await field(driver, name), value);
  }
  await clickButton(driver, "Create the account");
  await waitForStep(driver, "5");
  await clickButton(driver, "Connect this PC and sign in");
  await statusShown(driver, "This PC is connected and you are signed in.");
  assert.equal((await driver.run(invokeInPage, "connection_load")).value?.backendUrl, serverUrl);
  assert.ok(road.proxy.hosts.includes(host), `the window never asked for ${serverUrl}`);
  await clickButton(driver, "Finish setup");
  await waitForScreen(driver, "notice");
}

describe("setup on Supabase's cloud, signed in through the browser", () => {
  const cloud = road("cva-setup-cloud-");
  let project;

  test("chooses the cloud, and the browser's sign-in through the broker comes back to the wizard", async () => {
    await control(cloud.standIn, "POST", "management/accounts", {
      organizations: [{ name: "Acme", slug: "acme" }, { name: "Acme Lab", slug: "acme-lab" }],
    });
    await startWizardOn(cloud.driver, "supabase");
    await waitForStep(cloud.driver, "2");
    await clickButton(cloud.driver, "Sign in with Supabase");
    await waitFor(async () => cloud.opened().length === 1, "the sign-in address handed to the browser", STEP_TIMEOUT_MS);
    const pages = await browseSignIn(cloud.standIn, cloud.opened()[0]);
    assert.deepEqual(
      pages.map(({ url, status }) => [new URL(url).host.replace(/:\d+$/, ""), new URL(url).pathname, status]),
      [
        ["api.supabase.com", "/v1/oauth/authorize", 302],
        ["auth-broker.halvreth.example", "/corvane-ai/supabase/auth/oauth/redirect/supabase-v1", 302],
        ["127.0.0.1", "/oauth/callback", 200],
      ],
    );
    await waitForStep(cloud.driver, "3");
  });

  test("picks an organisation and watches each step of the run until the server is ready", async () => {
    const { driver } = cloud;
    await driver.type(await field(driver, "companyName"), "Acme Pharma");
    await waitFor(async () => (await driver.run(`return document.querySelectorAll('select[name="organisation"] option').length;`)) >= 2, "the organisations", STEP_TIMEOUT_MS);
    await choose(driver, "organisation", "acme-lab");
    await watchRun(driver);
    await clickButton(driver, "Set up the server");
    await statusShown(driver, "The company server is ready.", RUN_TIMEOUT_MS);

    const seen = await runSeen(driver);
    assert.ok(seen.some(showsOneStepAtWork), `no step was seen at work: ${JSON.stringify(seen)}`);
    assert.ok(seen.at(-1).every(([, status]) => status === "done"), JSON.stringify(seen.at(-1)));
    const projects = await control(cloud.standIn, "GET", "management/projects");
    assert.equal(projects.length, 1);
    project = projects[0];
    assert.equal(project.name, "Acme Pharma Corvane AI");
    assert.equal(project.organization_id, "acme-lab");
  });

  test("creates the administrator, connects this PC and is signed in to the new server", async () => {
    await administratorSignsIn(cloud, project.url);
  });
});

describe("setup on the company's own stack with its service key, restarted in the middle of the run", () => {
  const own = road("cva-setup-own-");
  let stack;
  let doneBeforeRestart;

  test("connects with the address and the service key, and the run works step by step", async () => {
    // The company's stack with sign-ups closed, as the setup guide has its administrator leave it.
    stack = await control(own.standIn, "POST", "self-hosted", { authConfig: { disable_signup: true } });
    // The check of the sign-in settings gets no answer once, so the run is caught at work there.
    await control(own.standIn, "POST", "faults", {
      host: new URL(stack.serverUrl).hostname,
      path: "/auth/v1/settings",
      method: "GET",
      stall: true,
      times: 1,
    });
    const { driver } = own;
    await startWizardOn(driver, "company");
    await driver.type(await field(driver, "companyName"), "Acme Pharma");
    await driver.type(await field(driver, "serverUrl"), stack.serverUrl);
    await driver.type(await field(driver, "serviceKey"), stack.serviceKey);
    await watchRun(driver);
    await clickButton(driver, "Set up the server");
    const rowStatus = (step) => driver.run(`return document.querySelector('[data-run-step="' + args[0] + '"]')?.dataset.status;`, step);
    await waitFor(async () => (await rowStatus("check_auth")) === "active", "the sign-in settings' check at work", RUN_TIMEOUT_MS);
    const seen = await runSeen(driver);
    assert.ok(seen.some(showsOneStepAtWork), JSON.stringify(seen));
    doneBeforeRestart = seen.at(-1).filter(([, status]) => status === "done").map(([step]) => step);
    assert.deepEqual(doneBeforeRestart, ["connect", "migrations", "server_config", "check_functions"]);
  });

  test("a restart in the middle comes back at the same step with the address kept and the key asked again", async () => {
    const step = await wizardStep(own.driver);
    await own.close();
    const driver = await own.open();
    await waitForScreen(driver, "setup");
    assert.equal(await wizardStep(driver), step);
    const value = async (name) => driver.run(`return document.querySelector('[data-screen="setup"] [name="' + args[0] + '"]').value;`, name);
    assert.equal(await value("serverUrl"), stack.serverUrl);
    assert.equal(await value("serviceKey"), "");

    if ((await value("companyName")) === "") await driver.type(await field(driver, "companyName"), "Acme Pharma");
    await driver.type(await field(driver, "serviceKey"), stack.serviceKey);
    await watchRun(driver);
    await clickButton(driver, "Set up the server");
    await statusShown(driver, "The company server is ready.", RUN_TIMEOUT_MS);
    // What the run changed on the server before the restart is verified, not done again; the checks run again.
    const seen = await runSeen(driver);
    const changes = doneBeforeRestart.filter((step) => !step.startsWith("check_"));
    const redone = seen.flat().filter(([step, status]) => status === "active" && changes.includes(step));
    assert.deepEqual(redone, [], JSON.stringify(seen));
    assert.ok(seen.at(-1).every(([, status]) => status === "done"), JSON.stringify(seen.at(-1)));
  });

  test("creates the administrator, connects this PC and is signed in to the company's stack", async () => {
    await administratorSignsIn(own, stack.serverUrl);
  });
});

describe("setup on Supabase's cloud, restarted while the new project comes up", () => {
  const cloud = road("cva-setup-cloud-restart-");

  test("comes back at the same step with the organisation and the project kept, and the run goes on with that project", async () => {
    const { standIn } = cloud;
    await control(standIn, "POST", "management/accounts", { organizations: [{ name: "Acme", slug: "acme" }] });
    // The project stays on its way up until the test lets it be ready.
    await control(standIn, "PUT", "management/settings", { projectReadyAfterPolls: 1000 });
    let driver = cloud.driver;
    await startWizardOn(driver, "supabase");
    await clickButton(driver, "Sign in with Supabase");
    await waitFor(async () => cloud.opened().length === 1, "the sign-in address handed to the browser", STEP_TIMEOUT_MS);
    await browseSignIn(standIn, cloud.opened()[0]);
    await driver.type(await field(driver, "companyName"), "Acme Pharma");
    await clickButton(driver, "Set up the server");
    const waiting = () => driver.run(`return document.querySelector('[data-run-step="wait_project"]')?.dataset.status;`);
    await waitFor(async () => (await waiting()) === "active", "the project coming up", STEP_TIMEOUT_MS);
    const step = await wizardStep(driver);
    await cloud.close();
    const [project] = await control(standIn, "GET", "management/projects");
    await control(standIn, "PATCH", `management/projects/${project.ref}`, { readyAfterPolls: 0 });

    driver = await cloud.open();
    await waitForScreen(driver, "setup");
    assert.equal(await wizardStep(driver), step);
    const value = (name) => driver.run(`return document.querySelector('[data-screen="setup"] [name="' + args[0] + '"]')?.value;`, name);
    assert.deepEqual([await value("organisation"), await value("projectName")], ["acme", "Acme Pharma Corvane AI"]);
    if ((await value("companyName")) === "") await driver.type(await field(driver, "companyName"), "Acme Pharma");
    await watchRun(driver);
    await clickButton(driver, "Set up the server");
    await statusShown(driver, "The company server is ready.", RUN_TIMEOUT_MS);
    // The access held across the restart: no second sign-in, and the project made before it is the one used.
    assert.equal(cloud.opened().length, 1);
    const seen = await runSeen(driver);
    assert.deepEqual(seen.flat().filter(([step, status]) => step === "create_project" && status === "active"), []);
    assert.deepEqual((await control(standIn, "GET", "management/projects")).map(({ ref }) => ref), [project.ref]);
  });
});
