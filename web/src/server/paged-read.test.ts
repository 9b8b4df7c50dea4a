import { describe, expect, it, vi } from "vitest";
import { pagingOrder, readAllPages } from "./paged-read";

const rows = (count: number) => Array.from({ length: count }, (_, index) => ({ index }));

describe("paged reads", () => {
  it("asks for 1,000 rows at a time and stops at the first short page", async () => {
    const readPage = vi.fn(async (from: number) => rows(from < 2_000 ? 1_000 : 7));
    expect(await readAllPages(readPage)).toHaveLength(2_007);
    expect(readPage.mock.calls).toEqual([
      [0, 999],
      [1_000, 1_999],
      [2_000, 2_999],
    ]);
  });

  it("fails with LOAD_FAILED on a failed page, and after 200 full pages without sending a 201st", async () => {
    const failing = readAllPages(async (from) => {
      if (from > 0) throw new Error("network");
      return rows(1_000);
    });
    await expect(failing).rejects.toMatchObject({
      code: "LOAD_FAILED",
      message: "This section could not be loaded. Check your network and try again.",
    });
    const endless = vi.fn(async () => rows(1_000));
    await expect(readAllPages(endless)).rejects.toMatchObject({ code: "LOAD_FAILED" });
    expect(endless).toHaveBeenCalledTimes(200);
  });

  it("orders by the unique key last so that rows with equal sort values keep one place", () => {
    expect(pagingOrder({ order: [{ column: "created_at", ascending: false }], uniqueKey: "id" })).toEqual([
      { column: "created_at", ascending: false },
      { column: "id", ascending: true },
    ]);
    const keyed = [{ column: "day" }, { column: "id", ascending: false }];
    expect(pagingOrder({ order: keyed, uniqueKey: "id" })).toEqual(keyed);
  });
});
