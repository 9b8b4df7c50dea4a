import { beforeEach, describe, expect, it } from "vitest";
import {
  DEFAULT_PREFERENCES,
  PREFERENCES_KEY,
  applyPreferences,
  readPreferences,
} from "./preferences";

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
