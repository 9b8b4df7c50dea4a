import { DEFAULT_SESSION_SETTINGS, type SessionSettings } from "../auth/session-settings";
import { newConversation, type ChatStart, type Conversation } from "../chat/conversation";
import type { Preferences } from "../preferences/preferences";
import type { SetupProgress } from "../setup/setup-progress";
import type { BrandingRecord } from "./branding";
import type { PreviewRequest } from "./preview-request";
import type { Store } from "./store";

export type Phase = "splash" | "first_start" | "setup" | "signin" | "mfa" | "notice" | "app" | "signing_out";
export type Route = "home" | "chat" | "history" | "settings" | "about" | "admin";
export type FirstStartTab = "setup" | "signin";

export interface Profile {
  id: string;
  username: string;
  displayName: string;
  role: string;
  domainId: string | null;
}

export interface AppState {
  phase: Phase;
  branding: BrandingRecord;
  profile: Profile | null;
  needsNotice: boolean;
  needsEula: boolean;
  sessionSettings: SessionSettings;
  route: Route;
  signInMessage: string | null;
  firstStartMessage: string | null;
  firstStartTab: FirstStartTab;
  setup: SetupProgress | null;
  updatingTo: string | null;
  chat: Conversation;
  /** What the preview dock shows; null when it is closed. */
  preview: PreviewRequest | null;
  /** A question another screen put into the chat box, until the chat screen takes it. */
  chatDraft: string | null;
  /** A question another screen asks in a new chat of its own kind (Quick Create), until the chat sends it. */
  chatStart: { prompt: string; start: ChatStart } | null;
  /** Unread administrator notifications; null while unknown, so no count is shown. */
  unreadNotifications: number | null;
  preferences: Preferences;
  /** The dock's width as the user left it, kept while the page runs; null for the first opening. */
  dockWidth: number | null;
}

export type AppStore = Store<AppState>;

export function initialAppState(branding: BrandingRecord, preferences: Preferences): AppState {
  return {
    phase: "splash",
    branding,
    profile: null,
    needsNotice: false,
    needsEula: false,
    sessionSettings: DEFAULT_SESSION_SETTINGS,
    route: "home",
    signInMessage: null,
    firstStartMessage: null,
    firstStartTab: "setup",
    setup: null,
    updatingTo: null,
    chat: newConversation(),
    preview: null,
    chatDraft: null,
    chatStart: null,
    unreadNotifications: null,
    preferences,
    dockWidth: null,
  };
}

/** Drops everything of the signed-in user, together with the caller's own fields. */
export function resetSession(store: AppStore, change: Partial<AppState> = {}): void {
  store.get().chat.running?.abort();
  store.set({
    profile: null,
    needsNotice: false,
    needsEula: false,
    sessionSettings: DEFAULT_SESSION_SETTINGS,
    route: "home",
    chat: newConversation(),
    preview: null,
    chatDraft: null,
    chatStart: null,
    unreadNotifications: null,
    ...change,
  });
}
