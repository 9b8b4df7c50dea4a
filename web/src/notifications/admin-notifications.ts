import type { AppStore } from "../app/app-state";
import type { ServerClient } from "../server/server-client";
import { showDesktopNotification, type DesktopNotifications } from "./desktop-toast";
import { countUnread } from "./inbox";
import { readNotification } from "./notification";

export const NOTIFICATIONS_TOPIC = "admin:notifications";

/**
 * While an administrator is in the application: the unread count for the bell, raised by every valid new
 * notification the server sends, each also shown on the desktop while the user wants that. Returns the stop.
 */
export function followAdminNotifications(
  store: AppStore,
  client: Pick<ServerClient, "countRows" | "readRange" | "callProcedure" | "onInsert">,
  desktop: DesktopNotifications,
): () => void {
  let stopped = false;
  void countUnread(client).then((count) => {
    if (!stopped) store.set({ unreadNotifications: count });
  });
  const leave = client.onInsert(NOTIFICATIONS_TOPIC, "notifications", (row) => {
    const notification = readNotification(row);
    if (stopped || !notification || notification.readAt !== null) return;
    const unread = store.get().unreadNotifications;
    if (unread !== null) store.set({ unreadNotifications: unread + 1 });
    if (store.get().preferences.toasts) void showDesktopNotification(desktop, notification).catch(() => false);
  });
  return () => {
    stopped = true;
    leave();
  };
}

/** The bell's count after the user marked `marked` notifications read. */
export function lowerUnread(store: AppStore, marked: number): void {
  const unread = store.get().unreadNotifications;
  if (unread !== null) store.set({ unreadNotifications: Math.max(0, unread - marked) });
}
