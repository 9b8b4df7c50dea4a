import { formatCount } from "./paging";

interface PagerProps {
  /** Zero-based. */
  page: number;
  pages: number;
  onPage(page: number): void;
}

/** "Page 2 of 5" with the buttons to move one page either way. */
export function Pager({ page, pages, onPage }: PagerProps) {
  return (
    <div className="preview-pager">
      <button type="button" disabled={page === 0} onClick={() => onPage(page - 1)}>
        Previous page
      </button>
      <span className="preview-pager-status" aria-live="polite">
        Page {formatCount(page + 1)} of {formatCount(pages)}
      </span>
      <button type="button" disabled={page >= pages - 1} onClick={() => onPage(page + 1)}>
        Next page
      </button>
    </div>
  );
}
