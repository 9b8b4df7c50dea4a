import { describe, expect, it, vi } from "vitest";
import { initialAppState } from "../app/app-state";
import { DEFAULT_BRANDING } from "../app/branding";
import { createStore } from "../app/store";
import { DEFAULT_PREFERENCES } from "../preferences/preferences";
import type { TableRead } from "../server/paged-read";
import { followAdminNotifications } from "./admin-notifications";
import { countUnread, markAllRead, markRead } from "./inbox";
import { readNotification } from "./notification";

const ROW = {
  id: 7, type: "upload_flagged", title: "New upload", body: "report.pdf", ref_table: "upload_log", ref_id: "u1",
  created_at: "2026-12-31T10:00:00+00:00", read_at: null,
};

/** A server holding `unread` unread notifications with ids 1 to `unread`, answering as the procedure does. */
function unreadServer(unread: number) {
  const read = new Set<number>();
  const client = {
    readRange: vi.fn(async (query: TableRead, from: number, to: number) => {
      const after = Number(query.filters?.find((f) => f.operator === "gt")?.value ?? 0);
      const ids = [];
      for (let id = after + 1; id <= unread && ids.length < to - from + 1; id += 1) if (!read.has(id)) ids.push({ id });
      return ids;
    }),
    countRows: vi.fn(async () => unread - read.size),
    callProcedure: vi.fn(async (_name: string, args?: Record<string, unknown>) => {
      const ids = args!.p_ids as number[];
      if (ids.length > 1_000) throw new Error("22023");
      const fresh = ids.filter((id) => !read.has(id));
      fresh.forEach((id) => read.add(id));
      return fresh.length;
    }),
  };
  return client;
}

describe("notification rows", () => {
  it.each([
    ["a valid row", {}, true],
    ["a row without body", { body: null }, true],
    ["a type with a capital", { type: "Upload" }, false],
    ["a one-letter type", { type: "u" }, false],
    ["an empty title", { title: "" }, false],
    ["a title of 201 characters", { title: "t".repeat(201) }, false],
    ["a body of 2,001 characters", { body: "b".repeat(2_001) }, false],
    ["an id as text", { id: "7" }, false],
    ["an unreadable date", { created_at: "yesterday" }, false],
  ])("%s", (_, change, valid) => {
    expect(readNotification({ ...ROW, ...change }) !== null).toBe(valid);
  });
});

describe("the inbox", () => {
  it("marks all unread in id order, 1,000 at a time, and stops at 10,000", async () => {
    const some = unreadServer(2_500);
    expect(await markAllRead(some)).toBe(2_500);
    const batches = some.callProcedure.mock.calls.map(([, args]) => args!.p_ids as number[]);
    expect(batches.map((ids) => [ids.length, ids[0], ids.at(-1)])).toEqual([[1_000, 1, 1_000], [1_000, 1_001, 2_000], [500, 2_001, 2_500]]);

    const many = unreadServer(12_000);
    expect(await markAllRead(many)).toBe(10_000);
    expect(many.callProcedure).toHaveBeenCalledTimes(10);
  });

  it("reports a failed mark as INTERNAL and a failed count as no count", async () => {
    const client = unreadServer(3);
    client.callProcedure.mockRejectedValueOnce(new Error("offline"));
    await expect(markRead(client, [1])).rejects.toMatchObject({ code: "INTERNAL" });
    client.countRows.mockRejectedValueOnce(new Error("offline"));
    expect(await countUnread(client)).toBeNull();
    expect(await countUnread(client)).toBe(3);
  });
});

describe("live notifications", () => {
  function follow(toasts: boolean) {
    const store = createStore(initialAppState(DEFAULT_BRANDING, { ...DEFAULT_PREFERENCES, toasts }));
    let deliver: (row: unknown) => void = () => {};
    const client = {
      ...unreadServer(4),
      onInsert: vi.fn((_topic: string, _table: string, onRow: (row: unknown) => void) => {
        deliver = onRow;
        return () => {};
      }),
    };
    const desktop = {
      notificationPermissionGranted: vi.fn(async () => true),
      requestNotificationPermission: vi.fn(async () => "granted"),
      notify: vi.fn(async () => {}),
    };
    const stop = followAdminNotifications(store, client, desktop);
    return { store, client, desktop, stop, deliver: (row: unknown) => deliver(row) };
  }

  it("raises the count for each valid new row and shows it on the desktop with its markup escaped", async () => {
    const { store, client, desktop, deliver } = follow(true);
    await vi.waitFor(() => expect(store.get().unreadNotifications).toBe(4));
    expect(client.onInsert).toHaveBeenCalledWith("admin:notifications", "notifications", expect.any(Function));
    deliver({ ...ROW, title: "<b>Q&A</b>", body: "it's \"done\"" });
    deliver({ ...ROW, type: "BAD" });
    expect(store.get().unreadNotifications).toBe(5);
    await vi.waitFor(() => expect(desktop.notify).toHaveBeenCalledTimes(1));
    expect(desktop.notify).toHaveBeenCalledWith("&lt;b&gt;Q&amp;A&lt;/b&gt;", "it&apos;s &quot;done&quot;");
  });

  it("keeps the desktop quiet when notifications on this PC are off, and stops counting once stopped", async () => {
    const { store, desktop, deliver, stop } = follow(false);
    await vi.waitFor(() => expect(store.get().unreadNotifications).toBe(4));
    deliver(ROW);
    expect(store.get().unreadNotifications).toBe(5);
    stop();
    deliver({ ...ROW, id: 8 });
    expect(store.get().unreadNotifications).toBe(5);
    expect(desktop.notify).not.toHaveBeenCalled();
  });
});
