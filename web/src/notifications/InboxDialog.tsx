import { useCallback, useEffect, useState } from "react";
import { useAppServices } from "../app/app-context";
import { errorMessage } from "../host/app-error";
import { Dialog } from "../overlay/Dialog";
import { lowerUnread } from "./admin-notifications";
import { countUnread, markAllRead, markRead, readInboxPage } from "./inbox";
import type { Notification } from "./notification";
import { NOTIFICATION_TEXTS as T, notificationTime } from "./notification-texts";

/** The administrators' inbox, newest first, 50 at a time; marking read lowers the bell's count. */
export function InboxDialog({ onClose }: { onClose: () => void }) {
  const { server, store } = useAppServices();
  const [notifications, setNotifications] = useState<Notification[] | null>(null);
  const [pages, setPages] = useState(0);
  const [more, setMore] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);

  const run = useCallback(async (work: () => Promise<void>) => {
    setBusy(true);
    setMessage(null);
    try {
      await work();
    } catch (failure) {
      setMessage(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  }, []);

  const loadPage = useCallback(
    (page: number) =>
      run(async () => {
        const client = server.current();
        if (!client) return;
        const next = await readInboxPage(client, page);
        // A notification that arrived meanwhile pushes older ones a place down: one may come twice.
        setNotifications((shown) => {
          const kept = page === 0 ? [] : (shown ?? []);
          return [...kept, ...next.notifications.filter((n) => !kept.some((k) => k.id === n.id))];
        });
        setPages(page + 1);
        setMore(next.more);
        // The count read at sign-in misses what arrived before the channel was joined; opening sets it right.
        if (page === 0) store.set({ unreadNotifications: await countUnread(client) });
      }),
    [run, server, store],
  );

  useEffect(() => {
    void loadPage(0);
  }, [loadPage]);

  // A notification that arrives while the inbox is open raises the count: the newest page brings it in on top.
  useEffect(() => {
    let last = store.get().unreadNotifications;
    return store.watch(
      (state) => state.unreadNotifications,
      (unread) => {
        const rose = unread !== null && last !== null && unread > last;
        last = unread;
        const client = server.current();
        if (!rose || !client) return;
        readInboxPage(client, 0).then(
          (newest) =>
            setNotifications((shown) =>
              shown === null ? shown : [...newest.notifications.filter((n) => !shown.some((s) => s.id === n.id)), ...shown],
            ),
          () => {},
        );
      },
    );
  }, [server, store]);

  const markShown = (ids: readonly number[], marked: number) => {
    const now = new Date().toISOString();
    setNotifications((shown) => shown?.map((n) => (ids.includes(n.id) ? { ...n, readAt: n.readAt ?? now } : n)) ?? null);
    lowerUnread(store, marked);
  };

  const onMarkRead = (id: number) =>
    run(async () => {
      const client = server.current();
      if (client) markShown([id], await markRead(client, [id]));
    });

  const onMarkAll = () =>
    run(async () => {
      const client = server.current();
      if (!client) return;
      // A failure part of the way leaves some marked: the count is read again either way.
      try {
        await markAllRead(client);
        markShown(notifications?.map((n) => n.id) ?? [], 0);
      } finally {
        store.set({ unreadNotifications: await countUnread(client) });
      }
    });

  return (
    <Dialog label={T.inbox} onClose={onClose}>
      <section className="inbox" data-screen="inbox">
        <h2>{T.inbox}</h2>
        <div className="inbox-actions">
          <button type="button" onClick={() => void onMarkAll()} disabled={busy}>
            {T.markAllRead}
          </button>
          <button type="button" onClick={onClose}>
            {T.close}
          </button>
        </div>
        {message && (
          <p className="message" role="alert">
            {message}
          </p>
        )}
        {notifications === null ? (
          <p role="status">{T.loading}</p>
        ) : notifications.length === 0 ? (
          <p className="empty">{T.empty}</p>
        ) : (
          <ul className="inbox-list">
            {notifications.map((n) => (
              <li key={n.id} className={n.readAt === null ? "unread" : "read"} data-id={n.id}>
                <strong className="title">{n.title}</strong>
                {n.readAt === null && <span className="badge">{T.unreadLabel}</span>}
                {n.body !== null && <p className="body">{n.body}</p>}
                <time dateTime={n.createdAt}>{notificationTime(n.createdAt)}</time>
                {n.readAt === null && (
                  <button type="button" onClick={() => void onMarkRead(n.id)} disabled={busy}>
                    {T.markRead}
                  </button>
                )}
              </li>
            ))}
          </ul>
        )}
        {more && (
          <button type="button" onClick={() => void loadPage(pages)} disabled={busy}>
            {T.showMore}
          </button>
        )}
      </section>
    </Dialog>
  );
}
