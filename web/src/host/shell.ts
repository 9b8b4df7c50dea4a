import { callHost, callWithListener } from "./call";
import { asNumber, asString } from "./validate";
import { AppError } from "./app-error";

// The six shell commands the page is granted: window title, shell events, desktop notifications.

export async function setWindowTitle(title: string): Promise<void> {
  await callHost("plugin:window|set_title", { title });
}

/** Listens to a shell event; resolves with the function that stops listening. */
export async function listenShellEvent(
  event: string,
  onEvent: (payload: unknown) => void,
): Promise<() => Promise<void>> {
  const listener = await callWithListener("plugin:event|listen", { event }, "handler", onEvent, asNumber);
  return async () => {
    try {
      await callHost("plugin:event|unlisten", { event, eventId: listener.value });
    } finally {
      listener.close();
    }
  };
}

export async function notificationPermissionGranted(): Promise<boolean> {
  const answer = await callHost("plugin:notification|is_permission_granted");
  if (typeof answer !== "boolean") throw new AppError("INTERNAL");
  return answer;
}

/** "granted", "denied" or "default", as the desktop answers. */
export async function requestNotificationPermission(): Promise<string> {
  return asString(await callHost("plugin:notification|request_permission"));
}

export async function notify(title: string, body: string): Promise<void> {
  await callHost("plugin:notification|notify", { title, body });
}
