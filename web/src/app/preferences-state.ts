import { applyPreferences, storePreferences, type Preferences } from "../preferences/preferences";
import type { AppStore } from "./app-state";

/**
 * Changes the preferences: held in the state, stored at once and applied to the whole page. When local storage
 * cannot be written the change still holds for as long as the page runs.
 */
export function updatePreferences(store: AppStore, root: HTMLElement, change: Partial<Preferences>): Preferences {
  const preferences = { ...store.get().preferences, ...change };
  store.set({ preferences });
  storePreferences(preferences);
  applyPreferences(root, preferences);
  return preferences;
}
