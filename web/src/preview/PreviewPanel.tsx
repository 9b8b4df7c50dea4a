import type { PreparedPreview, PreviewDownload } from "./preview-model";
import { PreviewContentView } from "./PreviewContentView";
import { DOWNLOADING, PREPARING } from "./texts";

/** Where the dock stands with its request. */
export type DockState =
  | { state: "preparing"; percent: number | null }
  | { state: "ready"; preview: PreparedPreview }
  | { state: "failed"; message: string };

interface PreviewPanelProps {
  dock: DockState;
  onDownload(download: PreviewDownload): void;
  /** The outcome of the last download (saved, failed), shown beside the buttons. */
  downloadStatus: string | null;
  busy: boolean;
}

export function PreviewPanel({ dock, onDownload, downloadStatus, busy }: PreviewPanelProps) {
  if (dock.state === "preparing") {
    return (
      <div className="preview-panel" data-preview="preparing" role="status">
        <p>{PREPARING}</p>
        {dock.percent !== null && (
          <p>
            {DOWNLOADING} {dock.percent}%
          </p>
        )}
      </div>
    );
  }
  if (dock.state === "failed") {
    return (
      <div className="preview-panel" data-preview="failed">
        <p role="alert" className="preview-notice">
          {dock.message}
        </p>
      </div>
    );
  }
  const { preview } = dock;
  return (
    <div className="preview-panel" data-preview={preview.content.view}>
      <header className="preview-head">
        <h2>{preview.title}</h2>
        <p className="preview-kind">{preview.kindLabel}</p>
        <div className="preview-downloads">
          {preview.downloads.map((download) => (
            <button key={download.fileName} type="button" disabled={busy} onClick={() => onDownload(download)}>
              {download.label} {download.fileName}
            </button>
          ))}
          {downloadStatus && <p role="status">{downloadStatus}</p>}
        </div>
      </header>
      {preview.warnings.map((warning) => (
        <p key={warning} className="preview-warning">
          {warning}
        </p>
      ))}
      <div className="preview-content">
        <PreviewContentView content={preview.content} />
      </div>
    </div>
  );
}
