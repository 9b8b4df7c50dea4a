import { useAppServices, useAppState } from "../app-context";
import { openRoute, routesFor } from "../routes";
import { LaterScreen } from "./LaterScreen";
import { TEXTS } from "./texts";

/** The signed-in user's frame: the menu and the screen of the open route. */
export function AppFrame() {
  const { store } = useAppServices();
  const role = useAppState((state) => state.profile?.role);
  const route = useAppState((state) => state.route);
  const entries = routesFor(role);
  const open = entries.find((entry) => entry.route === route) ?? entries[0]!;
  return (
    <div className="app-frame" data-screen="app">
      <nav aria-label={TEXTS.navigation}>
        {entries.map((entry) => (
          <button
            key={entry.route}
            type="button"
            aria-current={entry.route === open.route ? "page" : undefined}
            onClick={() => openRoute(store, entry.route)}
          >
            {entry.label}
          </button>
        ))}
      </nav>
      <main>
        {/* TODO(feature screen issues): home, chat, history, settings, about and admin screens. */}
        <LaterScreen name={open.label} screen={open.route} />
      </main>
    </div>
  );
}
