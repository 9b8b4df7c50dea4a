import { readStoredJson, writeStoredJson } from "../lib/local-store";

export const PREFERENCES_KEY = "cva.preferences.v1";
const MIN_TEXT_SIZE = 50;
const MAX_TEXT_SIZE = 200;

export interface Preferences {
  textSize: number;
  highContrast: boolean;
  sounds: boolean;
  toasts: boolean;
}

export const DEFAULT_PREFERENCES: Preferences = Object.freeze({
  textSize: 100,
  highContrast: false,
  sounds: true,
  toasts: true,
});

/** The stored preferences; every field that is missing or of the wrong kind takes its default. */
export function readPreferences(): Preferences {
  const stored = readStoredJson(PREFERENCES_KEY);
  const record = typeof stored === "object" && stored !== null ? (stored as Record<string, unknown>) : {};
  const size = record.textSize;
  return {
    textSize:
      typeof size === "number" && Number.isInteger(size) && size >= MIN_TEXT_SIZE && size <= MAX_TEXT_SIZE
        ? size
        : DEFAULT_PREFERENCES.textSize,
    highContrast: record.highContrast === true,
    sounds: record.sounds !== false,
    toasts: record.toasts !== false,
  };
}

export const OFFERED_TEXT_SIZES: readonly number[] = [50, 75, 100, 115, 130];
export const TEXT_SIZE_MESSAGE = "Enter a whole number from 50 to 200.";

/** A typed text size: one to three digits within 50 to 200; otherwise the message to show. */
export function parseTextSize(typed: string): { size: number } | { message: string } {
  const text = typed.trim();
  if (!/^\d{1,3}$/.test(text)) return { message: TEXT_SIZE_MESSAGE };
  const size = Number(text);
  return size >= MIN_TEXT_SIZE && size <= MAX_TEXT_SIZE ? { size } : { message: TEXT_SIZE_MESSAGE };
}

export function storePreferences(preferences: Preferences): void {
  writeStoredJson(PREFERENCES_KEY, preferences);
}

/** The size class of the style sheet for a text size. */
export function textSizeClass(size: number): "100" | "115" | "130" {
  if (size >= 123) return "130";
  if (size >= 108) return "115";
  return "100";
}

/** Applies the preferences to the whole page through the document's root element. */
export function applyPreferences(root: HTMLElement, preferences: Preferences): void {
  const size = preferences.textSize;
  root.dataset.textSize = textSizeClass(size);
  root.dataset.contrast = preferences.highContrast ? "high" : "normal";
  root.style.fontSize = size === 100 || size === 115 || size === 130 ? "" : `${size}%`;
}
