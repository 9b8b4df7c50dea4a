import { useRef } from "react";
import { createPortal } from "react-dom";
import { overlayRoot } from "../../overlay/overlay-root";
import { useLayer } from "../../overlay/use-layer";
import { useAppServices, useSelected } from "../app-context";
import type { Notice } from "../notices";
import { FRAME_TEXTS } from "./texts";

function NoticeItem({ notice, onDismiss }: { notice: Notice; onDismiss: () => void }) {
  const element = useRef<HTMLDivElement>(null);
  useLayer(element, "notice", onDismiss);
  return (
    <div ref={element} className="notice" data-notice={notice.id}>
      <span>{notice.text}</span>
      {notice.action && (
        <button type="button" onClick={notice.action.run}>
          {notice.action.label}
        </button>
      )}
      <button type="button" aria-label={FRAME_TEXTS.dismissNotice} onClick={onDismiss}>
        ×
      </button>
    </div>
  );
}

/** The notices above every panel; Escape dismisses the newest when it is the top layer. */
export function NoticeList() {
  const { notices } = useAppServices();
  const shown = useSelected(notices.subscribe, notices.list, Object.is);
  return createPortal(
    <div className="notices" role="status" aria-live="polite">
      {shown.map((notice) => (
        <NoticeItem key={notice.id} notice={notice} onDismiss={() => notices.dismiss(notice.id)} />
      ))}
    </div>,
    overlayRoot(document),
  );
}
