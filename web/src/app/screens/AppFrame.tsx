import { AdminScreen } from "../../admin/AdminScreen";
import { ChatScreen } from "../../chat/ChatScreen";
import { useAppServices, useAppState } from "../app-context";
import { openRoute, routesFor, type RouteEntry } from "../routes";
import { Header } from "./Header";
import { LaterScreen } from "./LaterScreen";
import { PreviewDock } from "./PreviewDock";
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

function RouteScreen({ route, label, profileId }: { route: RouteEntry["route"]; label: string; profileId: string | undefined }) {
  const { server } = useAppServices();
  const client = server.current();
  switch (route) {
    case "chat":
      return <ChatScreen />;
    case "admin":
      if (client && profileId) return <AdminScreen server={client} selfId={profileId} />;
      break;
    // TODO(issue 37): home, history, settings and about.
  }
  return <LaterScreen name={label} screen={route} />;
}
