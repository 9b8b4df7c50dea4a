// The platform's local stand-in (devserver/) for the end-to-end suites, and what they share to drive the window's
// screens.
import { spawn } from "node:child_process";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { waitFor } from "../webdriver/app-window.mjs";

const START_TIMEOUT_MS = 120_000;
// A sign-in, a registration, an answer or a provisioning step each go through the stand-in; generous under load.
export const STEP_TIMEOUT_MS = 60_000;

export const tsxOf = (devserver) => join(devserver, "node_modules", "tsx", "dist", "cli.mjs");

// The stand-in started with `args`; its start line carries the addresses and the certificates.
export async function startStandIn(devserver, args) {
  const child = spawn(process.execPath, [tsxOf(devserver), "src/bin.ts", "--port", "0", ...args], {
    cwd: devserver,
    stdio: ["ignore", "pipe", "ignore"],
  });
  const start = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill("SIGTERM");
      reject(new Error("the stand-in did not start in time"));
    }, START_TIMEOUT_MS);
    const lines = createInterface({ input: child.stdout });
    lines.on("line", (line) => {
      if (!line.startsWith("{")) return;
      clearTimeout(timer);
      resolve(JSON.parse(line));
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the stand-in ended with ${code} before it started`));
    });
  });
  return {
    ...start,
    stop: () =>
      child.exitCode !== null
        ? Promise.resolve()
        : new Promise((resolve) => {
            child.once("exit", resolve);
            child.kill("SIGTERM");
          }),
  };
}

const screenIs = (driver, name) =>
  driver.run(`return document.querySelector('[data-screen="' + args[0] + '"]') !== null;`, name);

export async function waitForScreen(driver, name) {
  await waitFor(() => screenIs(driver, name), `the screen "${name}"`, STEP_TIMEOUT_MS);
}

// The input or button inside a screen, found by a selector below it.
export const inScreen = (driver, screen, selector) =>
  driver.element(`return document.querySelector('[data-screen="' + args[0] + '"] ' + args[1]);`, screen, selector);
