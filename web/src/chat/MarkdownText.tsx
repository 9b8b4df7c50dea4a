import { useLayoutEffect, useRef } from "react";
import { MarkdownView } from "./markdown/render";

interface Shown {
  view: MarkdownView;
  length: number;
  finished: boolean;
}

/**
 * An answer's markdown, made into elements as it grows: each new piece is appended to the one view, so a long
 * answer is not rendered again for every piece. Text that does not continue what is shown (a continued answer
 * after its end) starts a fresh view.
 */
export function MarkdownText({ text, final }: { text: string; final: boolean }) {
  const container = useRef<HTMLDivElement>(null);
  const shown = useRef<Shown | null>(null);
  useLayoutEffect(() => {
    const element = container.current!;
    let current = shown.current;
    if (current === null || text.length < current.length || (current.finished && text.length > current.length)) {
      element.replaceChildren();
      current = { view: new MarkdownView(element), length: 0, finished: false };
      shown.current = current;
    }
    if (text.length > current.length) {
      current.view.append(text.slice(current.length));
      current.length = text.length;
    }
    if (final && !current.finished) {
      current.view.finish();
      current.finished = true;
    }
  }, [text, final]);
  return <div className="md" ref={container} />;
}
