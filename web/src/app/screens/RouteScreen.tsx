import { useMemo } from "react";
import { AboutScreen } from "../../about/AboutScreen";
import { hostCommands, type UploadToPreview } from "../../admin/admin-host";
import { AdminScreen } from "../../admin/AdminScreen";
import { FONT_FAMILIES } from "../../exports/export-context";
import { HistoryScreen } from "../../history/HistoryScreen";
import { HomeScreen } from "../../home/HomeScreen";
import { SettingsScreen } from "../../preferences/SettingsScreen";
import { adminTableDocuments } from "../admin-documents";
import { useAppServices } from "../app-context";
import type { Route } from "../app-state";
import { updatePreferences } from "../preferences-state";
import { openPreview } from "../preview-request";
import { ChatRoute } from "./ChatRoute";
import { HomeQuickCreate } from "./HomeQuickCreate";
import { LaterScreen } from "./LaterScreen";

const EXPORT_FONTS = Object.keys(FONT_FAMILIES);

/** The screen of one route of the application frame. */
export function RouteScreen({ route, label, profileId }: { route: Route; label: string; profileId: string | undefined }) {
  const { server, store } = useAppServices();
  const adminHost = useMemo(() => ({
    ...hostCommands,
    buildTable: adminTableDocuments(() => store.get().branding),
    previewUpload: (upload: UploadToPreview) => openPreview(store, { kind: "upload", key: `upload:${upload.id}`, upload }),
    desktopNotifications: {
      enabled: () => store.get().preferences.toasts,
      set: (enabled: boolean) => void updatePreferences(store, document.documentElement, { toasts: enabled }),
    },
    // A new notification raises the unread count the frame keeps from the administrators' channel.
    onNotificationArrived: (listener: () => void) => {
      let seen = store.get().unreadNotifications ?? 0;
      return store.subscribe(() => {
        const unread = store.get().unreadNotifications ?? 0;
        if (unread > seen) listener();
        seen = unread;
      });
    },
  }), [store]);
  switch (route) {
    case "home":
      return <HomeScreen quickCreate={<HomeQuickCreate />} />;
    case "chat":
      return <ChatRoute />;
    case "history":
      return <HistoryScreen />;
    case "settings":
      return <SettingsScreen fonts={EXPORT_FONTS} />;
    case "about":
      return <AboutScreen />;
    case "admin": {
      const client = server.current();
      return client && profileId ? <AdminScreen server={client} selfId={profileId} host={adminHost} /> : <LaterScreen name={label} screen={route} />;
    }
  }
}
