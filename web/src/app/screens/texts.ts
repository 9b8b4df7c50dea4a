export const TEXTS = {
  starting: "Starting",
  poweredBy: "Powered by Halvreth",
  updatingTo: "Updating to version",
  signingOut: "Signing out…",
  firstStartTitle: "Welcome",
  firstStartTabs: { setup: "Set up the company server", signin: "Connect this PC" },
  setupIntro:
    "Your company's first Admin sets up the company server here. It takes a few minutes and is done once.",
  startSetup: "Start setup",
  signinIntro: "Connect this PC to your company server with the PC connection code from your Admin.",
  navigation: "Main menu",
} as const;

export const FRAME_TEXTS = {
  header: "Application header",
  noneUnread: "Notifications, none unread",
  unread: (count: number) => `Notifications, ${count} unread`,
  dock: "File preview",
  resizeDock: "Resize the file preview panel",
  expandDock: "Expand the preview to the whole window",
  restoreDock: "Restore the preview to its panel",
  closeDock: "Close the preview",
  dismissNotice: "Dismiss",
  signOut: "Sign out",
} as const;
