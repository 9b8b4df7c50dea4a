// The real window, driven through WebKit's WebDriver: the page's transport, the schemes, the policy, the
// theme colours, the single instance, the saved window state, the web content's sandbox and the desktop's
// keyring left alone at start. Run under xvfb-run (CTest does).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { closeWindow as closeAppWindow, invokeInPage, openWindow as openAppWindow, testHome, waitFor } from "../webdriver/app-window.mjs";

const binary = process.env.CVA_APP_BINARY;
if (!binary) throw new Error("set CVA_APP_BINARY to the test build of corvane-ai");

const { home, dirs, env, prepare } = testHome("cva-window-");
const stateFile = join(dirs.config, "org.halvreth.corvaneai", ".window-state.json");
const previewCache = join(dirs.data, "CorvaneAI", "cache");

function prepareHome() {
  prepare();
  // The desktop asks for the dark variant, so the window starts dark.
  mkdirSync(join(dirs.config, "gtk-3.0"), { recursive: true });
  writeFileSync(join(dirs.config, "gtk-3.0", "settings.ini"), "[Settings]\ngtk-application-prefer-dark-theme=1\n");
  mkdirSync(join(previewCache, "preview-2.bin"), { recursive: true });
  for (const name of ["preview-0123.bin", "Preview-1.bin", "preview-1.bin.part"]) writeFileSync(join(previewCache, name), "x");
}

// The processes below `root`, each with its parent's name: /proc as it stands now.
function descendantsOf(root) {
  const processes = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const nameEnd = stat.lastIndexOf(")");
      processes.set(Number(entry), { name: stat.slice(stat.indexOf("(") + 1, nameEnd), parent: Number(stat.slice(nameEnd + 2).split(" ")[1]) });
    } catch {
      // ended meanwhile
    }
  }
  const found = [];
  const walk = (pid) => {
    for (const [child, info] of processes) {
      if (info.parent !== pid) continue;
      found.push({ pid: child, name: info.name, parentName: processes.get(pid)?.name });
      walk(child);
    }
  };
  walk(root);
  return found;
}

const openWindow = () => openAppWindow(binary, env);
const closeWindow = closeAppWindow;

describe("the window", () => {
  let driver;
  const invoke = (command, payload) => driver.run(invokeInPage, command, payload);
  const windowState = async () => (await invoke("test_window_state")).value;
  const firstScreenTab = () =>
    driver.run(`return document.querySelector('[data-screen="first_start"] [role="tab"][aria-selected="true"]')?.dataset.tab ?? null;`);

  before(async () => {
    prepareHome();
    driver = await openWindow();
  });

  after(async () => {
    await closeWindow(driver);
    rmSync(home, { recursive: true, force: true });
  });

  test("a first start leaves the keyring alone; the first file to seal asks whether it runs, starting nothing", async () => {
    await waitFor(async () => (await firstScreenTab()) !== null, "the first-start screen");
    const { bus } = driver;
    assert.deepEqual(bus.keyringCalls(), []);
    assert.deepEqual(await invoke("session_set", { key: "cva.test", value: "v" }), { value: null });
    // The monitor writes through a pipe, so its record of the call may lag the reply.
    await waitFor(async () => bus.keyringCalls().length > 0, "sealing the session store to ask for the keyring");
    assert.equal(bus.activated(), false);
    assert.deepEqual(await invoke("session_remove", { key: "cva.test" }), { value: null });
  });

  test("a first start opens on the setup tab, and the device key reaches the page", async () => {
    await waitFor(async () => (await firstScreenTab()) !== null, "the first-start screen");
    assert.equal(await firstScreenTab(), "setup");
    const { value } = await invoke("device_info");
    assert.match(value.deviceId, /^[0-9a-f]{32}$/);
    assert.match(value.devicePublicKey, /^[A-Za-z0-9_-]{43}$/);
  });

  test("opens at its configured size, no smaller than its minimum", async () => {
    const state = await windowState();
    assert.deepEqual(
      { width: state.width, height: state.height, minWidth: state.minWidth, minHeight: state.minHeight },
      { width: 1440, height: 900, minWidth: 1366, minHeight: 768 },
    );
  });

  test("paints window and view in the theme's colour, and repaints on a theme change", async () => {
    const colours = async () => {
      const state = await windowState();
      return [state.windowBackground, state.viewBackground];
    };
    assert.deepEqual(await colours(), ["#202024", "#202024"]);
    await invoke("test_set_dark_theme", { dark: false });
    await waitFor(async () => (await colours())[1] === "#F3F4F8", "the light colours");
    assert.deepEqual(await colours(), ["#F3F4F8", "#F3F4F8"]);
    await invoke("test_set_dark_theme", { dark: true });
    await waitFor(async () => (await colours())[1] === "#202024", "the dark colours again");
  });

  test("removed the stale preview files at start and nothing else", () => {
    assert.equal(existsSync(join(previewCache, "preview-0123.bin")), false);
    assert.equal(existsSync(join(previewCache, "Preview-1.bin")), true);
    assert.equal(existsSync(join(previewCache, "preview-1.bin.part")), true);
    assert.equal(existsSync(join(previewCache, "preview-2.bin")), true);
  });

  test("JSON arguments and results travel unchanged; failures come back as bare strings", async () => {
    const value = { text: "ünïcode ✓", list: [1, -2.5, null, true, { nested: "x" }], empty: {} };
    assert.deepEqual(await invoke("test_echo", { value }), { value });
    assert.deepEqual(await invoke("test_bytes", { length: 2 ** 30 }), { failure: "NOT_ALLOWED" });
    const refused = await invoke("test_echo", {});
    assert.equal(typeof refused.failure, "string");
    assert.match(refused.failure, /value/);
    assert.match((await invoke("no_such_command")).failure, /not allowed/);
    assert.match((await invoke("TEST_ECHO", { value: 1 })).failure, /not allowed/);
  });

  test("binary bodies and answers are byte-exact", async () => {
    const result = await driver.run(`
      const sent = new Uint8Array(300000);
      for (let i = 0; i < sent.length; ++i) sent[i] = (i * 131 + (i >> 8)) & 255;
      const echoed = new Uint8Array(await window.__CVA_IPC__.invoke("test_echo_bytes", sent, { headers: { "x-offset": "7" } }));
      const echoSame = echoed.length === sent.length && echoed.every((b, i) => b === sent[i]);
      const length = 8 * 1024 * 1024 + 3;
      const big = new Uint8Array(await window.__CVA_IPC__.invoke("test_bytes", { length }));
      let patternSame = big.length === length;
      for (let i = 0; patternSame && i < length; ++i) patternSame = big[i] === ((i * 7 + Math.floor(i / 251)) & 255);
      const empty = await window.__CVA_IPC__.invoke("test_echo_bytes", new Uint8Array(0));
      return { echoSame, patternSame, emptyLength: empty.byteLength };`);
    assert.deepEqual(result, { echoSame: true, patternSame: true, emptyLength: 0 });
  });

  test("channel messages all arrive, in order, before the reply", async () => {
    const result = await driver.run(`
      const seen = [];
      let seenAtReply = -1;
      const channel = window.__CVA_IPC__.channel((message) => seen.push(message.index));
      const reply = await window.__CVA_IPC__.invoke("test_progress", { count: 500, onProgress: channel })
        .then((value) => { seenAtReply = seen.length; return value; });
      return { reply, seenAtReply, inOrder: seen.every((index, i) => index === i) };`);
    assert.deepEqual(result, { reply: "done", seenAtReply: 500, inOrder: true });
  });

  test("a file dialog opening amid channel messages keeps every message before its reply", async () => {
    // Two commands report while the dialog opens between them, then twice more with it open.
    const runs = await driver.run(`
      const progress = () => {
        const seen = [];
        const channel = window.__CVA_IPC__.channel((message) => seen.push(message.index));
        return window.__CVA_IPC__.invoke("test_progress", { count: 10000, onProgress: channel })
          .then(() => ({ seenAtReply: seen.length, inOrder: seen.every((index, i) => index === i) }));
      };
      const runs = [];
      for (let run = 0; run < 3; ++run) {
        const first = progress();
        if (run === 0) {
          window.__picked = window.__CVA_IPC__.invoke("upload_pick", { extensions: ["txt"] })
            .then((value) => ({ value }), (failure) => ({ failure }));
        }
        runs.push(...(await Promise.all([first, progress()])));
      }
      return runs;`);
    assert.deepEqual(runs, Array(6).fill({ seenAtReply: 10000, inOrder: true }));
    const state = await windowState();
    assert.equal(state.openDialogs, 1);
    assert.equal(state.mainLoopDepth, 1, "the open dialog runs no main loop of its own");
    assert.deepEqual(await invoke("test_cancel_dialogs"), { value: 1 });
    assert.deepEqual(await driver.run("return await window.__picked;"), { value: null });
  });

  test("a call from another origin is refused and runs nothing", async () => {
    const before = (await invoke("test_count")).value;
    await driver.run(`
      const frame = document.createElement("iframe");
      frame.sandbox = "allow-scripts";
      frame.srcdoc = "<p>elsewhere</p>";
      const loaded = new Promise((resolve) => frame.addEventListener("load", resolve));
      document.body.append(frame);
      await loaded;`);
    await driver.switchToFrame(0);
    const foreign = await driver.run(`
      try {
        const response = await fetch("ipc://localhost/test_count", { method: "POST", body: "{}", headers: { "Content-Type": "application/json" } });
        return { origin: String(self.origin), status: response.status };
      } catch (failure) { return { origin: String(self.origin), failed: String(failure) }; }`);
    await driver.switchToParent();
    assert.equal(foreign.origin, "null");
    assert.ok(foreign.failed, `the foreign call was answered: ${JSON.stringify(foreign)}`);
    assert.equal((await invoke("test_count")).value, before + 1);
  });

  test("the page's policy arrives with it and refuses inline scripts", async () => {
    const result = await driver.run(`
      const policy = (await fetch("app://localhost/index.html")).headers.get("Content-Security-Policy");
      const violation = new Promise((resolve) => document.addEventListener("securitypolicyviolation", (e) => resolve(e.violatedDirective), { once: true }));
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.body.append(script);
      return { policy, violated: await violation, ran: window.__inlineRan === true };`);
    assert.match(result.policy, /^default-src 'self'; connect-src 'self' ipc: http:\/\/ipc\.localhost https: wss:; script-src 'self' 'wasm-unsafe-eval'/);
    assert.match(result.violated, /^script-src/);
    assert.equal(result.ran, false);
  });

  test("stays on the page's addresses and opens no windows", async () => {
    const result = await driver.run(`
      const opened = window.open("app://localhost/index.html");
      location.href = "file:///etc/hostname";
      await new Promise((r) => setTimeout(r, 300));
      return { href: location.href, opened: opened === null };`);
    assert.match(result.href, /^app:\/\/localhost\//);
    assert.equal(result.opened, true);
  });

  test("the shortcut guard cancels exactly the listed combinations", async () => {
    const result = await driver.run(`
      const press = (init) => { const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }); document.body.dispatchEvent(e); return e.defaultPrevented; };
      const menu = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      document.body.dispatchEvent(menu);
      return { ctrlF: press({ key: "f", ctrlKey: true }), ctrlAltF: press({ key: "f", ctrlKey: true, altKey: true }),
               shiftTab: press({ key: "Tab", shiftKey: true }), f5: press({ key: "F5" }), menu: menu.defaultPrevented };`);
        // Keys the page itself leaves alone, so only the injected guard decides.
    assert.deepEqual(result, { ctrlF: true, ctrlAltF: false, shiftTab: false, f5: true, menu: true });
  });

  test("answers the shell's own commands", async () => {
    assert.deepEqual(await invoke("plugin:window|set_title", { title: "Acme Assistant" }), { value: null });
    assert.equal((await windowState()).title, "Acme Assistant");
    const listened = await driver.run(`
      const handler = window.__CVA_IPC__.channel(() => {});
      const eventId = await window.__CVA_IPC__.invoke("plugin:event|listen", { event: "shell-ready", handler });
      await window.__CVA_IPC__.invoke("plugin:event|unlisten", { event: "shell-ready", eventId });
      return typeof eventId;`);
    assert.equal(listened, "number");
    assert.deepEqual(await invoke("plugin:notification|is_permission_granted"), { value: true });
    assert.deepEqual(await invoke("plugin:notification|notify", { title: "t", body: "b" }), { value: null });
    assert.match((await invoke("plugin:window|close")).failure, /not allowed/);
  });

  test("a reply whose page went away meanwhile is dropped without harm", async () => {
    await driver.run(`
      window.__CVA_IPC__.invoke("test_sleep", { ms: 400 }).catch(() => {});
      setTimeout(() => location.reload(), 50);`);
    await new Promise((resolve) => setTimeout(resolve, 700));
    await driver.run(`
      while (document.readyState !== "complete" || !window.__CVA_IPC__) await new Promise((r) => setTimeout(r, 20));`);
    assert.equal(typeof (await invoke("test_count")).value, "number");
  });

  test("a channel message sent after its page went away reaches no channel of the new page", async () => {
    const oldId = await driver.run(`
      const channel = window.__CVA_IPC__.channel(() => {});
      window.__CVA_IPC__.invoke("test_late_message", { ms: 1500, onProgress: channel }).catch(() => {});
      setTimeout(() => location.reload(), 50);
      return channel.id;`);
    await new Promise((resolve) => setTimeout(resolve, 300));
    await driver.run(`
      while (document.readyState !== "complete" || !window.__CVA_IPC__) await new Promise((r) => setTimeout(r, 20));`);
    // The new page numbers its channels from 1 again, up to the id the old call used.
    const received = await driver.run(`
      const [oldId] = args;
      const seen = [];
      for (let id = 0; id < oldId; id = window.__CVA_IPC__.channel((message) => seen.push(message)).id);
      await new Promise((r) => setTimeout(r, 2000));
      return seen;`, oldId);
    assert.deepEqual(received, []);
  });

  test("a second start hands over and ends with exit code 0", async () => {
    const second = spawn(binary, [], { env, stdio: "ignore" });
    const code = await new Promise((resolve) => second.once("exit", resolve));
    assert.equal(code, 0);
    assert.equal((await windowState()).width, 1440);
  });

  test("closing the window saves its size, position and maximised state", async () => {
    await driver.deleteSession();
    await waitFor(async () => existsSync(stateFile), "the window-state file");
    const saved = JSON.parse(readFileSync(stateFile, "utf8")).main;
    assert.deepEqual({ width: saved.width, height: saved.height, maximized: saved.maximized }, { width: 1440, height: 900, maximized: false });
    assert.equal(typeof saved.x, "number");
  });
});

describe("the next start", () => {
  test("restores the saved size", async () => {
    prepareHome();
    mkdirSync(join(dirs.config, "org.halvreth.corvaneai"), { recursive: true });
    writeFileSync(stateFile, JSON.stringify({ main: { width: 1500, height: 950, x: 20, y: 30, maximized: false } }));
    const driver = await openWindow();
    try {
      const state = (await driver.run(invokeInPage, "test_window_state")).value;
      assert.deepEqual([state.width, state.height], [1500, 950]);
    } finally {
      await closeWindow(driver);
      rmSync(home, { recursive: true, force: true });
    }
  });

  test("runs the page in a sandbox that cannot read the user's files, and the page still calls commands", async () => {
    prepareHome();
    mkdirSync(join(dirs.config, "org.halvreth.corvaneai"), { recursive: true });
    const saved = JSON.stringify({ main: { width: 1500, height: 950, x: 20, y: 30, maximized: false } });
    writeFileSync(stateFile, saved);
    const driver = await openWindow();
    try {
      const app = descendantsOf(driver.child.pid).find((p) => p.name === "corvane-ai");
      assert.ok(app, "the application is not running under the driver");
      const web = descendantsOf(app.pid).filter((p) => p.name.startsWith("WebKitWebProc"));
      assert.equal(web.length > 0, true, "no web process");
      for (const process of web) {
        assert.equal(process.parentName, "bwrap");
        // Each process's own view of the file system.
        assert.equal(readFileSync(`/proc/${app.pid}/root${stateFile}`, "utf8"), saved);
        assert.throws(() => readFileSync(`/proc/${process.pid}/root${stateFile}`), { code: "ENOENT" });
      }
      assert.deepEqual(await driver.run(invokeInPage, "test_echo", { value: "through the sandbox" }), { value: "through the sandbox" });
    } finally {
      await closeWindow(driver);
      rmSync(home, { recursive: true, force: true });
    }
  });
});

// The window manager is a fixture: on a loaded machine it has been seen to end at start with status 1, so a
// start that ends early is tried again, and the last one's error output goes into the failure.
async function startWindowManager() {
  const managing = () =>
    spawnSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env, encoding: "utf8" }).stdout.includes("window id");
  for (let attempt = 1; ; ++attempt) {
    const manager = spawn("xfwm4", ["--compositor=off", "--sm-client-disable"], { env, stdio: ["ignore", "ignore", "pipe"] });
    let errors = "";
    manager.stderr.on("data", (chunk) => (errors += chunk));
    let ended = null;
    manager.once("exit", (code, signal) => (ended = signal ?? code));
    const deadline = Date.now() + 60000;
    while (ended === null && Date.now() < deadline) {
      if (managing()) return manager;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    if (ended === null) {
      manager.kill();
      assert.fail("timed out waiting for the window manager");
    }
    if (attempt === 3) assert.fail(`the window manager ended with ${ended} before it managed the screen: ${errors}`);
  }
}

describe("a second start under a window manager", () => {
  test("restores the minimised window and makes it the active one", async () => {
    prepareHome();
    let manager;
    let driver;
    try {
      manager = await startWindowManager();
      driver = await openWindow();
      const state = async () => (await driver.run(invokeInPage, "test_window_state")).value;
      await waitFor(async () => (await state()).active, "the first window to be active");
      await driver.run(invokeInPage, "test_minimize");
      await waitFor(async () => { const s = await state(); return s.minimized && !s.active; }, "the window to be minimised");
      const second = spawn(binary, [], { env, stdio: "ignore" });
      assert.equal(await new Promise((resolve) => second.once("exit", resolve)), 0);
      await waitFor(async () => { const s = await state(); return s.active && !s.minimized; }, "the window to be active again");
    } finally {
      await closeWindow(driver);
      manager?.kill();
      rmSync(home, { recursive: true, force: true });
    }
  });
});

describe("a start without a display", () => {
  // Starts the application without a display and gives its exit code and standard error; `prefix` runs first.
  async function startHeadless(prefix, args) {
    const runtime = mkdtempSync(join(tmpdir(), "cva-nodisplay-"));
    chmodSync(runtime, 0o700);
    const [command, ...rest] = [...prefix, binary, ...args];
    const child = spawn(command, rest, {
      env: { PATH: process.env.PATH, HOME: runtime, XDG_RUNTIME_DIR: runtime, XDG_DATA_HOME: join(runtime, "data") },
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const code = await new Promise((resolve) => child.once("exit", resolve));
    rmSync(runtime, { recursive: true, force: true });
    return { code, stderr };
  }

  test("stops with the shell's message and exit code 101", async () => {
    const { code, stderr } = await startHeadless([], []);
    assert.equal(code, 101);
    assert.match(stderr, /^error while running the Corvane AI app: cannot open the display$/m);
  });

  test("where the web sandbox cannot run, stops naming what is missing, unless told to run without it", async () => {
    // A user namespace of its own that may make no further ones, and no privileges in it: what bubblewrap
    // meets on a machine with unprivileged user namespaces turned off.
    const withoutNamespaces = [
      "unshare", "--user", "--map-root-user", "sh", "-c",
      'echo 0 > /proc/sys/user/max_user_namespaces && exec setpriv --inh-caps=-all --bounding-set=-all -- "$@"', "sh",
    ];
    const refused = await startHeadless(withoutNamespaces, []);
    assert.equal(refused.code, 101);
    assert.match(refused.stderr, /^error while running the Corvane AI app: the web content's sandbox cannot run: it needs user namespaces, .*; start with --no-web-sandbox to run the web content without it$/m);
    const allowed = await startHeadless(withoutNamespaces, ["--no-web-sandbox"]);
    assert.equal(allowed.code, 101);
    assert.match(allowed.stderr, /^error while running the Corvane AI app: cannot open the display$/m);
  });
});
