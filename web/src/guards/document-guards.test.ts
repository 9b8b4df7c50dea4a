import { beforeAll, describe, expect, it } from "vitest";
import { installDocumentGuards, isBlockedKey } from "./document-guards";

const press = (key: string, mods: { ctrl?: boolean; shift?: boolean; meta?: boolean } = {}) => ({
  key,
  ctrlKey: mods.ctrl ?? false,
  shiftKey: mods.shift ?? false,
  metaKey: mods.meta ?? false,
});

describe("document guards", () => {
  it.each([
    ["F12", press("F12"), true],
    ["Ctrl+Shift+I", press("I", { ctrl: true, shift: true }), true],
    ["Ctrl+Shift+J", press("J", { ctrl: true, shift: true }), true],
    ["Ctrl+Shift+C", press("C", { ctrl: true, shift: true }), true],
    ["Ctrl+Shift+S", press("S", { ctrl: true, shift: true }), true],
    ["Ctrl+P", press("p", { ctrl: true }), true],
    ["Ctrl+S", press("s", { ctrl: true }), true],
    ["Ctrl+U", press("u", { ctrl: true }), true],
    ["Ctrl++", press("+", { ctrl: true, shift: true }), true],
    ["Ctrl+=", press("=", { ctrl: true }), true],
    ["Ctrl+-", press("-", { ctrl: true }), true],
    ["Ctrl+0", press("0", { ctrl: true }), true],
    ["Meta+-", press("-", { meta: true }), true],
    ["Ctrl+C", press("c", { ctrl: true }), false],
    ["Ctrl+V", press("v", { ctrl: true }), false],
    ["Ctrl+Shift+P", press("P", { ctrl: true, shift: true }), false],
    ["Ctrl+Shift+U", press("U", { ctrl: true, shift: true }), false],
    ["Meta+P", press("p", { meta: true }), false],
    ["I alone", press("i"), false],
    ["Shift+Tab", press("Tab", { shift: true }), false],
  ])("%s blocked: %s", (_name, keyPress, blocked) => {
    expect(isBlockedKey(keyPress)).toBe(blocked);
  });

  describe("installed on a document", () => {
    beforeAll(() => installDocumentGuards(document));

    it.each(["contextmenu", "dragstart", "dragover", "drop"])("cancels %s", (type) => {
      const event = new Event(type, { bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(true);
    });

    it("stops a blocked key before the page sees it", () => {
      let seen = 0;
      document.body.addEventListener("keydown", () => seen++);
      const f12 = new KeyboardEvent("keydown", { key: "F12", bubbles: true, cancelable: true });
      const copy = new KeyboardEvent("keydown", { key: "c", ctrlKey: true, bubbles: true, cancelable: true });
      document.body.dispatchEvent(f12);
      document.body.dispatchEvent(copy);
      expect([f12.defaultPrevented, copy.defaultPrevented, seen]).toEqual([true, false, 1]);
    });
  });
});
