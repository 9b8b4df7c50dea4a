export const NOTIFICATION_TEXTS = {
  inbox: "Notifications",
  empty: "No notifications yet.",
  markRead: "Mark read",
  markAllRead: "Mark all read",
  showMore: "Show more",
  close: "Close",
  loading: "Loading…",
  unreadLabel: "Unread",
} as const;

const WHEN = new Intl.DateTimeFormat("en-IN", { dateStyle: "medium", timeStyle: "short", timeZone: "Asia/Kolkata" });

export const notificationTime = (createdAt: string) => WHEN.format(new Date(createdAt));
