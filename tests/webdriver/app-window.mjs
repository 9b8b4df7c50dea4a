// The application's real window under WebKit's WebDriver, with per-user folders and a session bus of the
// test's own: what the window tests and the end-to-end tests share. Run under xvfb-run.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, createWriteStream, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Driver } from "./driver.mjs";

// A home of the test's own with the four per-user folders, and the environment that points the application
// at them. `prepare` makes the folders, `remove` takes everything away again.
export function testHome(prefix) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const dirs = {
    config: join(home, "config"),
    data: join(home, "data"),
    cache: join(home, "cache"),
    runtime: join(home, "runtime"),
  };
  const env = {
    PATH: process.env.PATH,
    DISPLAY: process.env.DISPLAY,
    XAUTHORITY: process.env.XAUTHORITY ?? "",
    HOME: home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    // Software rendering: Xvfb has no GPU, and a headless run should not try one.
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    LIBGL_ALWAYS_SOFTWARE: "1",
  };
  return {
    home,
    dirs,
    env,
    prepare() {
      for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true });
      chmodSync(dirs.runtime, 0o700);
    },
    remove() {
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// Generous by default: the suites run side by side with sanitizer builds, and a loaded machine starts
// processes and maps windows slowly.
export async function waitFor(check, what, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`timed out waiting for ${what}`);
}

// A session bus of the test's own that offers a keyring it never starts: activating it only leaves a mark,
// and a monitor writes down every message that names the keyring's bus name.
export async function startSessionBus(env) {
  const dir = mkdtempSync(join(tmpdir(), "cva-bus-"));
  const activated = join(dir, "keyring-activated");
  mkdirSync(join(dir, "services"));
  writeFileSync(
    join(dir, "services", "org.freedesktop.secrets.service"),
    `[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/usr/bin/touch ${activated}\n`,
  );
  writeFileSync(
    join(dir, "bus.conf"),
    `<busconfig><type>session</type><listen>unix:dir=${dir}</listen><auth>EXTERNAL</auth>
      <servicedir>${join(dir, "services")}</servicedir>
      <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
    </busconfig>`,
  );
  const daemon = spawn("dbus-daemon", [`--config-file=${join(dir, "bus.conf")}`, "--nofork", "--print-address=1"], {
    env,
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await new Promise((resolve, reject) => {
    let out = "";
    daemon.stdout.on("data", (chunk) => {
      out += chunk;
      if (out.includes("\n")) resolve(out.trim());
    });
    daemon.once("exit", () => reject(new Error("the session bus did not start")));
  });
  const log = join(dir, "monitor.log");
  const monitor = spawn("dbus-monitor", ["--address", address, "arg0='org.freedesktop.secrets'", "destination='org.freedesktop.secrets'"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  monitor.stdout.pipe(createWriteStream(log));
  // The monitor's own greeting shows it is listening.
  await waitFor(async () => existsSync(log) && readFileSync(log, "utf8").includes("NameAcquired"), "the bus monitor");
  return {
    address,
    activated: () => existsSync(activated),
    keyringCalls: () => readFileSync(log, "utf8").split("\n").filter((line) => /^method call/.test(line) && !/member=BecomeMonitor/.test(line)),
    stop() {
      monitor.kill();
      daemon.kill();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Starts the application through the driver and waits for its page. Each window gets a session bus of its
// own: one that GTK would otherwise launch for the display outlives the window and hands the next one the
// addresses of a home that is gone.
export async function openWindow(binary, env, args = []) {
  const bus = await startSessionBus(env);
  const driver = await Driver.start({ env: { ...env, DBUS_SESSION_BUS_ADDRESS: bus.address } });
  driver.bus = bus;
  try {
    await driver.newSession(binary, ["--automation", ...args]);
    await driver.run(`
      while (document.readyState !== "complete" || !window.__CVA_IPC__) await new Promise((r) => setTimeout(r, 20));`);
  } catch (failure) {
    await closeWindow(driver);
    throw failure;
  }
  return driver;
}

export async function closeWindow(driver) {
  await driver?.deleteSession().catch(() => {});
  await driver?.stop();
  driver?.bus.stop();
}

// Page source for `driver.run`: calls a host command and gives its value or its failure.
export const invokeInPage = `
  const [command, payload] = args;
  try { return { value: await window.__CVA_IPC__.invoke(command, payload) }; }
  catch (failure) { return { failure: failure instanceof Error ? "Error: " + failure.message : failure }; }`;
