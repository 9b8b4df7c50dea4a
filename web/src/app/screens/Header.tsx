import { useState } from "react";
import appLogo from "../../assets/corvane-ai-app-logo.png";
import { InboxDialog } from "../../notifications/InboxDialog";
import { useAppServices, useAppState } from "../app-context";
import { isAdminRole } from "../routes";
import { FRAME_TEXTS } from "./texts";

export function bellLabel(unread: number | null): string {
  return unread === null || unread === 0 ? FRAME_TEXTS.noneUnread : FRAME_TEXTS.unread(unread);
}

/** The frame's header: the company's name and logo, for administrators the notification bell, and sign-out. */
export function Header() {
  const { session } = useAppServices();
  const [inboxOpen, setInboxOpen] = useState(false);
  const logo = useAppState((state) => state.branding.logoDataUrl);
  const name = useAppState((state) => state.branding.appDisplayName);
  const admin = useAppState((state) => isAdminRole(state.profile?.role));
  const unread = useAppState((state) => state.unreadNotifications);
  return (
    <header className="frame-header" aria-label={FRAME_TEXTS.header}>
      <img className="header-logo" src={logo ?? appLogo} alt="" width={28} height={28} />
      <span className="header-name">{name}</span>
      {admin && (
        <button type="button" className="bell" aria-label={bellLabel(unread)} onClick={() => setInboxOpen(true)}>
          <span aria-hidden="true">🔔</span>
          {unread !== null && unread > 0 && (
            <span className="bell-count" aria-hidden="true">
              {unread}
            </span>
          )}
        </button>
      )}
      {admin && inboxOpen && <InboxDialog onClose={() => setInboxOpen(false)} />}
      <button type="button" className="sign-out" onClick={() => void session.signOut({ message: null, event: "logout" })}>
        {FRAME_TEXTS.signOut}
      </button>
    </header>
  );
}
