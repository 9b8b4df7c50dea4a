import { useMemo, useState } from "react";
import { Pager } from "./Pager";
import { textPages } from "./paging";
import { NO_TEXT } from "./texts";

export function TextView({ text }: { text: string }) {
  const pages = useMemo(() => textPages(text), [text]);
  const [page, setPage] = useState(0);
  if (pages.length === 0) return <p className="preview-notice">{NO_TEXT}</p>;
  return (
    <div className="preview-text">
      {pages.length > 1 && <Pager page={page} pages={pages.length} onPage={setPage} />}
      <pre>{pages[page]}</pre>
    </div>
  );
}
