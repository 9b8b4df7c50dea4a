import { useCallback, useEffect, useRef, useState } from "react";
import { errorMessage } from "../host/app-error";
import type { HistoryPage } from "./history";

export interface HistoryList<T> {
  entries: T[] | null;
  more: boolean;
  busy: boolean;
  message: string | null;
  showMore(): void;
}

/** A list read page by page for the current search; a new search starts again from the first page. */
export function useHistoryList<T extends { id: string }>(
  read: ((page: number, search: string) => Promise<HistoryPage<T>>) | null,
  search: string,
): HistoryList<T> {
  const [entries, setEntries] = useState<T[] | null>(null);
  const [more, setMore] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const pages = useRef(0);
  const generation = useRef(0);

  const load = useCallback(
    async (page: number) => {
      if (!read) return;
      const mine = page === 0 ? ++generation.current : generation.current;
      setBusy(true);
      setMessage(null);
      try {
        const next = await read(page, search);
        if (mine !== generation.current) return;
        pages.current = page + 1;
        setEntries((shown) => {
          const kept = page === 0 ? [] : (shown ?? []);
          return [...kept, ...next.entries.filter((entry) => !kept.some((k) => k.id === entry.id))];
        });
        setMore(next.more);
      } catch (failure) {
        if (mine === generation.current) setMessage(errorMessage(failure));
      } finally {
        if (mine === generation.current) setBusy(false);
      }
    },
    [read, search],
  );

  useEffect(() => {
    void load(0);
  }, [load]);

  return { entries, more, busy, message, showMore: () => void load(pages.current) };
}
