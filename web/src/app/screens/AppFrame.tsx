import { useAppServices, useAppState } from "../app-context";
import { openRoute, routesFor } from "../routes";
import { Header } from "./Header";
import { PreviewDock } from "./PreviewDock";
import { RouteScreen } from "./RouteScreen";
import { TEXTS } from "./texts";

/** The signed-in user's frame: header, menu, the screen of the open route and the preview dock. */
export function AppFrame() {
  const { store } = useAppServices();
  const role = useAppState((state) => state.profile?.role);
  const profileId = useAppState((state) => state.profile?.id);
  const route = useAppState((state) => state.route);
  const entries = routesFor(role);
  const open = entries.find((entry) => entry.route === route) ?? entries[0]!;
  return (
    <div className="app-frame" data-screen="app">
      <Header />
      <div className="frame-body">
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
        <main className="frame-main">
          <RouteScreen route={open.route} label={open.label} profileId={profileId} />
        </main>
        <PreviewDock />
      </div>
    </div>
  );
}
