import { useEffect, useRef, useState } from "react";
import type { OpenedPdf, PdfSource } from "./pdf-document";
import { Pager } from "./Pager";
import { pdfPageScale } from "./paging";
import { PDF_FAILED, PDF_PASSWORD } from "./texts";

const loadPdfDocument = () => import("./pdf-document");

type Shown = { state: "opening" } | { state: "open"; pdf: OpenedPdf } | { state: "failed"; message: string };

/** One page at a time on a canvas, as wide as the panel allows. */
export function PdfView({ source }: { source: PdfSource }) {
  const [shown, setShown] = useState<Shown>({ state: "opening" });
  useEffect(() => {
    let live = true;
    let opened: OpenedPdf | null = null;
    setShown({ state: "opening" });
    loadPdfDocument()
      .then(({ openPdf }) => openPdf(source))
      .then((pdf) => {
        opened = pdf;
        if (live) setShown({ state: "open", pdf });
        else void pdf.close();
      })
      .catch((failure: unknown) => {
        const message = failure instanceof Error && failure.message === PDF_PASSWORD ? PDF_PASSWORD : PDF_FAILED;
        if (live) setShown({ state: "failed", message });
      });
    return () => {
      live = false;
      void opened?.close();
    };
  }, [source]);
  if (shown.state === "failed") return <p className="preview-notice">{shown.message}</p>;
  if (shown.state === "opening") return <p className="preview-status">Opening the PDF…</p>;
  return <PdfPages pdf={shown.pdf} />;
}

function PdfPages({ pdf }: { pdf: OpenedPdf }) {
  const [page, setPage] = useState(0);
  const [failed, setFailed] = useState(false);
  const [panelWidth, setPanelWidth] = useState(0);
  const frame = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const pages = pdf.document.numPages;

  useEffect(() => {
    const element = frame.current;
    if (!element) return;
    setPanelWidth(element.clientWidth);
    const observer = new ResizeObserver(() => setPanelWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    const target = canvas.current;
    if (!target || panelWidth === 0) return;
    let task: { cancel(): void; promise: Promise<void> } | null = null;
    let live = true;
    void (async () => {
      try {
        const pdfPage = await Promise.race([pdf.document.getPage(page + 1), pdf.broken]);
        if (!live) return;
        const ratio = window.devicePixelRatio || 1;
        const scale = pdfPageScale(panelWidth, pdfPage.getViewport({ scale: 1 }).width, ratio);
        const viewport = pdfPage.getViewport({ scale });
        target.width = Math.floor(viewport.width);
        target.height = Math.floor(viewport.height);
        target.style.width = `${viewport.width / ratio}px`;
        task = pdfPage.render({ canvas: target, viewport });
        await Promise.race([task.promise, pdf.broken]);
        if (live) setFailed(false);
      } catch (failure) {
        if (live && !(failure instanceof Error && failure.name === "RenderingCancelledException")) setFailed(true);
      }
    })();
    return () => {
      live = false;
      task?.cancel();
    };
  }, [pdf, page, panelWidth]);

  return (
    <div className="preview-pdf" ref={frame}>
      <Pager page={page} pages={pages} onPage={setPage} />
      {failed && <p className="preview-notice">{PDF_FAILED}</p>}
      <canvas ref={canvas} data-page={page + 1} hidden={failed} />
    </div>
  );
}
