import appLogo from "../../assets/corvane-ai-app-logo.png";
import { useAppServices, useAppState } from "../app-context";
import { isAdminRole, openRoute } from "../routes";
import { FRAME_TEXTS } from "./texts";

export function bellLabel(unread: number | null): string {
  return unread === null || unread === 0 ? FRAME_TEXTS.noneUnread : FRAME_TEXTS.unread(unread);
}

/** The frame's header: the company's name and logo, for administrators the notification bell, and sign-out. */
export function Header() {
  const { store, session } = useAppServices();
  const logo = useAppState((state) => state.branding.logoDataUrl);
  const name = useAppState((state) => state.branding.appDisplayName);
  const admin = useAppState((state) => isAdminRole(state.profile?.role));
  const unread = useAppState((state) => state.unreadNotifications);
  return (
    <header className="frame-header" aria-label={FRAME_TEXTS.header}>
      <img className="header-logo" src={logo ?? appLogo} alt="" width={28} height={28} />
      <span className="header-name">{name}</span>
      {admin && (
        // TODO(issue 39): open the inbox section of the administration screens.
        <button type="button" className="bell" aria-label={bellLabel(unread)} onClick={() => openRoute(store, "admin")}>
          <span aria-hidden="true">🔔</span>
          {unread !== null && unread > 0 && (
            <span className="bell-count" aria-hidden="true">
              {unread}
            </span>
          )}
        </button>
      )}
      <button type="button" className="sign-out" onClick={() => void session.signOut({ message: null, event: "logout" })}>
        {FRAME_TEXTS.signOut}
      </button>
    </header>
  );
}
