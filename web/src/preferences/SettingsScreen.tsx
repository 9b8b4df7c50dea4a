import { useEffect, useState, type FormEvent } from "react";
import { useAppServices, useAppState } from "../app/app-context";
import { updatePreferences } from "../app/preferences-state";
import { isAdminRole } from "../app/routes";
import { readExportFont, storeExportFont } from "./export-font";
import { OFFERED_TEXT_SIZES, parseTextSize, type Preferences } from "./preferences";
import { PREFERENCE_TEXTS as T, SHORTCUTS } from "./preference-texts";

/** The user's display preferences, the font for created files and the keyboard shortcuts; changes hold at once. */
export function SettingsScreen({ fonts }: { fonts: readonly string[] }) {
  const { store } = useAppServices();
  const preferences = useAppState((state) => state.preferences);
  const userId = useAppState((state) => state.profile?.id ?? null);
  const admin = useAppState((state) => isAdminRole(state.profile?.role));
  const [typed, setTyped] = useState(() =>
    OFFERED_TEXT_SIZES.includes(preferences.textSize) ? "" : String(preferences.textSize),
  );
  const [sizeMessage, setSizeMessage] = useState<string | null>(null);
  const [font, setFont] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    void readExportFont(userId, fonts).then((stored) => current && setFont(stored));
    return () => {
      current = false;
    };
  }, [userId, fonts]);

  const change = (fields: Partial<Preferences>) => updatePreferences(store, document.documentElement, fields);

  const applyTyped = (event: FormEvent) => {
    event.preventDefault();
    const parsed = parseTextSize(typed);
    if ("message" in parsed) {
      setSizeMessage(parsed.message);
      return;
    }
    setSizeMessage(null);
    change({ textSize: parsed.size });
  };

  const chooseFont = (next: string) => {
    setFont(next);
    void storeExportFont(userId, next);
  };

  return (
    <section className="settings" data-screen="settings">
      <h2>{T.title}</h2>
      <fieldset>
        <legend>{T.display}</legend>
        <div role="radiogroup" aria-label={T.textSize}>
          {OFFERED_TEXT_SIZES.map((size) => (
            <label key={size}>
              <input
                type="radio"
                name="text-size"
                value={size}
                checked={preferences.textSize === size}
                onChange={() => change({ textSize: size })}
              />
              {`${size} %`}
            </label>
          ))}
        </div>
        <form className="typed-size" onSubmit={applyTyped}>
          <label>
            {T.typedSize}
            <input
              name="typed-size"
              inputMode="numeric"
              value={typed}
              aria-invalid={sizeMessage !== null}
              onChange={(event) => setTyped(event.target.value)}
            />
          </label>
          <button type="submit">{T.applySize}</button>
          {sizeMessage && (
            <p className="message" role="alert">
              {sizeMessage}
            </p>
          )}
        </form>
        <label>
          <input
            type="checkbox"
            name="high-contrast"
            checked={preferences.highContrast}
            onChange={(event) => change({ highContrast: event.target.checked })}
          />
          {T.highContrast}
        </label>
      </fieldset>
      <fieldset>
        <legend>{T.notifications}</legend>
        <label>
          <input
            type="checkbox"
            name="sounds"
            checked={preferences.sounds}
            onChange={(event) => change({ sounds: event.target.checked })}
          />
          {T.sounds}
        </label>
        {admin && (
          <label>
            <input
              type="checkbox"
              name="toasts"
              checked={preferences.toasts}
              onChange={(event) => change({ toasts: event.target.checked })}
            />
            {T.toasts}
          </label>
        )}
      </fieldset>
      <label className="export-font">
        {T.exportFont}
        <select name="export-font" value={font ?? ""} disabled={font === null} onChange={(event) => chooseFont(event.target.value)}>
          {fonts.map((family) => (
            <option key={family} value={family}>
              {family}
            </option>
          ))}
        </select>
      </label>
      <table className="shortcuts">
        <caption>{T.shortcuts}</caption>
        <thead>
          <tr>
            <th scope="col">{T.keys}</th>
            <th scope="col">{T.action}</th>
          </tr>
        </thead>
        <tbody>
          {SHORTCUTS.map(([keys, action]) => (
            <tr key={action}>
              <td>
                <kbd>{keys}</kbd>
              </td>
              <td>{action}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}
