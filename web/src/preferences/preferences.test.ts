import { beforeEach, describe, expect, it } from "vitest";
import {
  DEFAULT_PREFERENCES,
  PREFERENCES_KEY,
  applyPreferences,
  parseTextSize,
  readPreferences,
} from "./preferences";
import { exportFontKey, readExportFont, storeExportFont } from "./export-font";

describe("preferences", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ["no record", null, DEFAULT_PREFERENCES],
    ["an unreadable record", "[1,", DEFAULT_PREFERENCES],
    ["a full record", { textSize: 130, highContrast: true, sounds: false, toasts: false }, { textSize: 130, highContrast: true, sounds: false, toasts: false }],
    ["a size below 50", { textSize: 49 }, DEFAULT_PREFERENCES],
    ["a size above 200", { textSize: 201 }, DEFAULT_PREFERENCES],
    ["a fractional size", { textSize: 100.5 }, DEFAULT_PREFERENCES],
    ["fields of the wrong kind", { textSize: "130", highContrast: "yes", sounds: 0, toasts: null }, DEFAULT_PREFERENCES],
  ])("reads %s", (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(PREFERENCES_KEY, typeof stored === "string" ? stored : JSON.stringify(stored));
    expect(readPreferences()).toEqual(expected);
  });

  it.each([
    [75, "100", "75%"],
    [100, "100", ""],
    [107, "100", "107%"],
    [108, "115", "108%"],
    [115, "115", ""],
    [123, "130", "123%"],
    [130, "130", ""],
    [200, "130", "200%"],
  ])("a text size of %i sets the class %s and the root font size %j", (textSize, sizeClass, fontSize) => {
    const root = document.createElement("html");
    applyPreferences(root, { ...DEFAULT_PREFERENCES, textSize, highContrast: textSize > 150 });
    expect(root.dataset.textSize).toBe(sizeClass);
    expect(root.style.fontSize).toBe(fontSize);
    expect(root.dataset.contrast).toBe(textSize > 150 ? "high" : "normal");
  });
});

describe("typed text sizes", () => {
  it.each([
    ["50", 50],
    [" 200 ", 200],
    ["130", 130],
    ["49", null],
    ["201", null],
    ["1000", null],
    ["12.5", null],
    ["+90", null],
    ["", null],
    ["٩٠", null],
  ])("%j gives %j", (typed, size) => {
    expect(parseTextSize(typed)).toEqual(size === null ? { message: "Enter a whole number from 50 to 200." } : { size });
  });
});

describe("the font for created files", () => {
  beforeEach(() => localStorage.clear());
  const FONTS = ["Calibri", "Arial", "Georgia"];

  it("is kept per user under a digest of the user id, and falls back to Calibri", async () => {
    const key = await exportFontKey("4f1c2a");
    expect(key).toBe("cva.exportFont.v2.a11b68905bcc54646f160355f617726f");
    expect(await exportFontKey("4f1c2b")).not.toBe(key);

    await storeExportFont("4f1c2a", "Georgia");
    expect(localStorage.getItem(key)).toBe("Georgia");
    expect(await readExportFont("4f1c2a", FONTS)).toBe("Georgia");
    expect(await readExportFont("4f1c2b", FONTS)).toBe("Calibri");
    localStorage.setItem(key, "Comic Sans MS");
    expect(await readExportFont("4f1c2a", FONTS)).toBe("Calibri");
  });

  it("stores nothing and reads the default without a signed-in user", async () => {
    await storeExportFont(null, "Arial");
    expect(localStorage.length).toBe(0);
    expect(await readExportFont(null, FONTS)).toBe("Calibri");
  });
});
