import { useEffect, useRef, useState } from "react";
import { WORD_FAILED } from "./texts";
import { FRAME_DOCUMENT, fitToFrame, renderWord } from "./word-render";

/** A Word document drawn in a sandboxed frame that runs no scripts and reaches nothing outside. */
export function WordView({ bytes }: { bytes: Uint8Array }) {
  const frame = useRef<HTMLIFrameElement>(null);
  const [loaded, setLoaded] = useState(false);
  const [state, setState] = useState<"rendering" | "shown" | "failed">("rendering");

  useEffect(() => {
    if (!loaded || !frame.current) return;
    let cancelled = false;
    setState("rendering");
    renderWord(frame.current, bytes, () => cancelled).then(
      () => !cancelled && setState("shown"),
      () => !cancelled && setState("failed"),
    );
    return () => void (cancelled = true);
  }, [bytes, loaded]);

  useEffect(() => {
    const element = frame.current;
    if (!element || state !== "shown") return;
    const observer = new ResizeObserver(() => fitToFrame(element));
    observer.observe(element);
    return () => observer.disconnect();
  }, [state]);

  return (
    <div className="preview-word" data-state={state}>
      {state === "failed" && <p className="preview-notice">{WORD_FAILED}</p>}
      <iframe
        ref={frame}
        title="Word document"
        sandbox="allow-same-origin"
        referrerPolicy="no-referrer"
        srcDoc={FRAME_DOCUMENT}
        onLoad={() => setLoaded(true)}
        hidden={state === "failed"}
        style={{ width: "100%", height: "70vh", border: 0 }}
      />
    </div>
  );
}
