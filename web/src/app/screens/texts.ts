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
