import { AppError } from "../host/app-error";

export const PAGE_ROWS = 1_000;
export const MAX_PAGES = 200;

export interface OrderBy {
  column: string;
  ascending?: boolean;
}

/** A table read of many rows: its order must end in a unique key, so pages neither skip nor repeat rows. */
export interface TableRead {
  table: string;
  columns: string;
  order: readonly OrderBy[];
  /** A column whose values are unique; it is ordered by last unless the order already holds it. */
  uniqueKey: string;
  filters?: readonly TableFilter[];
  /** Keeps the rows where any of `columns` contains `text`, ignoring case. */
  search?: { columns: readonly string[]; text: string };
}

export interface TableFilter {
  column: string;
  operator: string;
  value: unknown;
}

/** The order a paged read sends: the caller's, ending in the unique key unless it already holds it. */
export function pagingOrder(read: Pick<TableRead, "order" | "uniqueKey">): OrderBy[] {
  if (read.order.some((entry) => entry.column === read.uniqueKey)) return [...read.order];
  return [...read.order, { column: read.uniqueKey, ascending: true }];
}

/** Reads pages of 1,000 rows until one is short; a failed page, or a read needing more than 200 pages, is "LOAD_FAILED". */
export async function readAllPages(readPage: (from: number, to: number) => Promise<unknown[]>): Promise<unknown[]> {
  const rows: unknown[] = [];
  for (let page = 0; page < MAX_PAGES; page += 1) {
    const from = page * PAGE_ROWS;
    let batch: unknown[];
    try {
      batch = await readPage(from, from + PAGE_ROWS - 1);
    } catch {
      throw new AppError("LOAD_FAILED");
    }
    rows.push(...batch);
    if (batch.length < PAGE_ROWS) return rows;
  }
  throw new AppError("LOAD_FAILED");
}
