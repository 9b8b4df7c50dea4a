import { useEffect, useRef, useState, type ClipboardEvent, type KeyboardEvent, type PointerEvent } from "react";
import { errorMessage } from "../../host/app-error";
import { deviceInfo } from "../../host/commands";
import { dockWidthFor, dockWidthForKey, clampDockWidth, DOCK_MIN_WIDTH, widestDock } from "../../lib/dock-width";
import { useLayer } from "../../overlay/use-layer";
import { saveExport } from "../../exports/save-export";
import { PreviewError, type PreviewDownload } from "../../preview/preview-model";
import { PreviewPanel, type DockState } from "../../preview/PreviewPanel";
import { PREVIEW_FAILED } from "../../preview/texts";
import { useAppServices, useAppState, type AppServices } from "../app-context";
import { preparePreview } from "../preview-prepare";
import { closePreview, type PreviewRequest } from "../preview-request";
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

/**
 * The request made into its preview while it is shown: a new request or closing the dock aborts the build and
 * lets go of the preview that was made (its preview-cache entry).
 */
function usePreparedPreview(request: PreviewRequest, services: AppServices): DockState {
  const [dock, setDock] = useState<DockState>({ state: "preparing", percent: null });
  useEffect(() => {
    const controller = new AbortController();
    let prepared: { dispose(): void } | null = null;
    setDock({ state: "preparing", percent: null });
    const deps = { server: services.server, state: () => services.store.get() };
    const onProgress = (percent: number) => {
      if (!controller.signal.aborted) setDock({ state: "preparing", percent });
    };
    preparePreview(request, deps, onProgress, controller.signal).then(
      (preview) => {
        if (controller.signal.aborted) return preview.dispose();
        prepared = preview;
        setDock({ state: "ready", preview });
      },
      (failure: unknown) => {
        if (controller.signal.aborted) return;
        const message = failure instanceof PreviewError ? failure.message : PREVIEW_FAILED;
        setDock({ state: "failed", message });
      },
    );
    return () => {
      controller.abort();
      prepared?.dispose();
    };
  }, [request, services]);
  return dock;
}

/** Saves one download where the user chooses; the line to show afterwards, or null when cancelled. */
function useDownloads(services: AppServices, request: PreviewRequest, promptId: string | null) {
  const [status, setStatus] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => setStatus(null), [request]);
  const download = async (file: PreviewDownload) => {
    setBusy(true);
    setStatus(null);
    try {
      const client = services.server.current();
      const outcome = await saveExport(
        { fileName: file.fileName, source: file.source, filterName: file.filterName, exportType: file.exportType, promptId },
        {
          logExport: (record) => (client ? client.logExport(record) : Promise.reject(new Error("no company server"))),
          deviceId: (await deviceInfo().catch(() => null))?.deviceId ?? null,
        },
      );
      if (outcome.status === "saved") setStatus(outcome.warning ?? `Saved as ${outcome.fileName}.`);
    } catch (failure) {
      setStatus(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  };
  return { status, busy, download };
}

function DockPanel({ request }: { request: PreviewRequest }) {
  const services = useAppServices();
  const { store } = services;
  const remembered = useAppState((state) => state.dockWidth);
  const allowCopy = useAppState((state) => state.sessionSettings.allowCopy);
  const dockState = usePreparedPreview(request, services);
  const downloads = useDownloads(services, request, dockState.state === "ready" ? dockState.preview.promptId : null);
  const blockCopy = (event: ClipboardEvent) => {
    if (!allowCopy) event.preventDefault();
  };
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
        onCopy={blockCopy}
        onCut={blockCopy}
      >
        <div className="dock-bar">
          <button type="button" onClick={() => setExpanded(!expanded)}>
            {expanded ? FRAME_TEXTS.restoreDock : FRAME_TEXTS.expandDock}
          </button>
          <button type="button" aria-label={FRAME_TEXTS.closeDock} onClick={() => closePreview(store)}>
            ×
          </button>
        </div>
        <PreviewPanel
          dock={dockState}
          onDownload={(file) => void downloads.download(file)}
          downloadStatus={downloads.status}
          busy={downloads.busy}
        />
      </aside>
    </>
  );
}
