import type { Notification } from "./notification";

const ENTITIES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;" };

/** Text for the desktop's notification service, which reads a small markup: its special characters become entities. */
export function escapeMarkup(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ENTITIES[c]!);
}

export interface DesktopNotifications {
  notificationPermissionGranted(): Promise<boolean>;
  requestNotificationPermission(): Promise<string>;
  notify(title: string, body: string): Promise<void>;
}

/** Shows a notification on the desktop once the desktop allows it; false when it does not. */
export async function showDesktopNotification(desktop: DesktopNotifications, notification: Notification): Promise<boolean> {
  const granted =
    (await desktop.notificationPermissionGranted()) || (await desktop.requestNotificationPermission()) === "granted";
  if (!granted) return false;
  await desktop.notify(escapeMarkup(notification.title), escapeMarkup(notification.body ?? ""));
  return true;
}
