import type { Page } from "playwright-core";
import { beforeAll, describe, expect, it } from "vitest";
import { FakeHost } from "./fake-host/fake-host";
import { installFakeHost } from "./fake-host/install";
import { screen, useHarness } from "./harness";

const harness = useHarness();

/** Keeps every key, wheel and context-menu event the window sees, to read later whether it was cancelled. */
async function recordEvents(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const seen: Event[] = [];
    (window as unknown as { __seen: Event[] }).__seen = seen;
    for (const type of ["keydown", "wheel", "contextmenu"]) window.addEventListener(type, (event) => seen.push(event), true);
  });
}

/** Whether the last event of `type` was cancelled. */
function lastCancelled(page: Page, type: string): Promise<boolean> {
  return page.evaluate((wanted) => {
    const seen = (window as unknown as { __seen: Event[] }).__seen.filter((event) => event.type === wanted);
    const last = seen[seen.length - 1];
    if (!last) throw new Error(`no ${wanted} event`);
    return last.defaultPrevented;
  }, type);
}

describe("the page's own guards, without the host's shortcut guard", () => {
  it("cancel F12, Ctrl+Shift+I, Ctrl+P and Ctrl with the wheel, and leave copy and paste working", async () => {
    const page = await harness().open(undefined, { shortcutGuard: false, beforeLoad: recordEvents });
    await screen(page, "first_start");
    for (const keys of ["F12", "Control+Shift+I", "Control+P"]) {
      await page.keyboard.press(keys);
      expect(await lastCancelled(page, "keydown"), keys).toBe(true);
    }

    await page.mouse.move(400, 300);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, -300);
    await page.keyboard.up("Control");
    await page.waitForFunction(() =>
      (window as unknown as { __seen: Event[] }).__seen.some((event) => event.type === "wheel"),
    );
    expect(await lastCancelled(page, "wheel")).toBe(true);
    expect(await page.evaluate(() => window.visualViewport?.scale)).toBe(1);

    await page.evaluate(() => {
      for (const [id, value] of [["copy-from", "PC code 42"], ["paste-to", ""]]) {
        const input = document.createElement("input");
        Object.assign(input, { id, value });
        document.body.append(input);
      }
    });
    await page.focus("#copy-from");
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Control+C");
    expect(await lastCancelled(page, "keydown")).toBe(false);
    await page.focus("#paste-to");
    await page.keyboard.press("Control+V");
    expect(await page.inputValue("#paste-to")).toBe("PC code 42");
  });
});

describe("the host's shortcut guard on any page", () => {
  const BLOCKED = [
    "Control+S", "Control+Shift+S", "F12", "Control+Shift+J", "Control+Shift+C",
    "F3", "Control+F", "Control+G", "Control+Shift+G", "F7", "Control+Shift+I", "Control+J",
    "F5", "Control+F5", "Shift+F5", "Control+R", "Control+Shift+R", "Control+U", "Control+O",
    "Control+P", "Control+Shift+P",
  ];
  const FREE = ["Control+Alt+S", "Alt+F5", "Shift+Tab", "Control+C", "Control+V", "Control+Shift+F", "Shift+F12"];

  let page: Page;
  beforeAll(async () => {
    const context = await harness().browser.newContext();
    page = await context.newPage();
    await installFakeHost(page, new FakeHost());
    await recordEvents(page);
    await page.route("http://guard.test/", (route) =>
      route.fulfill({ contentType: "text/html", body: "<!doctype html><input id=field><p id=text>Text</p>" }),
    );
    await page.goto("http://guard.test/");
    await page.focus("#field");
  });

  it.each(BLOCKED)("cancels %s", async (keys) => {
    await page.keyboard.press(keys);
    expect(await lastCancelled(page, "keydown")).toBe(true);
  });

  it.each(FREE)("lets %s through", async (keys) => {
    await page.keyboard.press(keys);
    expect(await lastCancelled(page, "keydown")).toBe(false);
  });

  it("cancels the context menu", async () => {
    await page.click("#text", { button: "right" });
    expect(await lastCancelled(page, "contextmenu")).toBe(true);
  });
});
