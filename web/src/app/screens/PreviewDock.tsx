import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { dockWidthFor, dockWidthForKey, clampDockWidth, DOCK_MIN_WIDTH, widestDock } from "../../lib/dock-width";
import { useLayer } from "../../overlay/use-layer";
import { useAppServices, useAppState } from "../app-context";
import { closePreview, type PreviewRequest } from "../preview-request";
import { LaterScreen } from "./LaterScreen";
import { FRAME_TEXTS } from "./texts";

function useWindowWidth(): number {
  const [width, setWidth] = useState(window.innerWidth);
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return width;
}

/**
 * The right-hand dock beside the main area: a separator to resize it, a button that expands it to the whole
 * window (Escape restores it) and one that closes it. Focus moves in when it opens and back when it closes.
 */
export function PreviewDock() {
  const request = useAppState((state) => state.preview);
  return request ? <DockPanel request={request} /> : null;
}

function DockPanel({ request }: { request: PreviewRequest }) {
  const { store } = useAppServices();
  const remembered = useAppState((state) => state.dockWidth);
  const windowWidth = useWindowWidth();
  const [expanded, setExpanded] = useState(false);
  const dock = useRef<HTMLElement>(null);
  const width = dockWidthFor(remembered, windowWidth);
  useLayer(dock, "dock", () => setExpanded(false), expanded);

  useEffect(() => {
    const before = document.activeElement;
    dock.current?.focus();
    return () => {
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, []);

  const resizeTo = (next: number) => store.set({ dockWidth: next });
  const onSeparatorKey = (event: KeyboardEvent) => {
    const next = dockWidthForKey(event.key, width, windowWidth);
    if (next === null) return;
    event.preventDefault();
    resizeTo(next);
  };
  const onSeparatorDrag = (event: PointerEvent<HTMLDivElement>) => {
    const separator = event.currentTarget;
    separator.setPointerCapture(event.pointerId);
    const move = (moved: globalThis.PointerEvent) => resizeTo(clampDockWidth(windowWidth - moved.clientX, windowWidth));
    const end = () => {
      separator.removeEventListener("pointermove", move);
      separator.removeEventListener("pointerup", end);
    };
    separator.addEventListener("pointermove", move);
    separator.addEventListener("pointerup", end);
  };

  return (
    <>
      {!expanded && (
        <div
          role="separator"
          aria-orientation="vertical"
          aria-label={FRAME_TEXTS.resizeDock}
          aria-valuenow={width}
          aria-valuemin={DOCK_MIN_WIDTH}
          aria-valuemax={widestDock(windowWidth)}
          tabIndex={0}
          className="dock-separator"
          onKeyDown={onSeparatorKey}
          onPointerDown={onSeparatorDrag}
        />
      )}
      <aside
        ref={dock}
        className={expanded ? "dock dock-expanded" : "dock"}
        style={expanded ? undefined : { width }}
        aria-label={FRAME_TEXTS.dock}
        tabIndex={-1}
        data-expanded={expanded}
        onDragStart={(event) => event.preventDefault()}
      >
        <div className="dock-bar">
          <button type="button" onClick={() => setExpanded(!expanded)}>
            {expanded ? FRAME_TEXTS.restoreDock : FRAME_TEXTS.expandDock}
          </button>
          <button type="button" aria-label={FRAME_TEXTS.closeDock} onClick={() => closePreview(store)}>
            ×
          </button>
        </div>
        {/* TODO(issue 35): the prepared preview of the request. */}
        <LaterScreen name="The file preview" screen={`preview_${request.kind}`} />
      </aside>
    </>
  );
}
