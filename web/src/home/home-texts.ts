const NUMBER = new Intl.NumberFormat("en-IN");

export const HOME_TEXTS = {
  welcome: (name: string) => `Welcome, ${name}`,
  usage: "Today's usage",
  tokensLeft: (left: number) => `${NUMBER.format(left)} tokens left today`,
  used: (used: number, limit: number) => `${NUMBER.format(used)} / ${NUMBER.format(limit)}`,
  resets: "resets at midnight",
  usageUnavailable: "Today's usage is not available right now.",
  notice: "Notice from Admin",
  loading: "Loading…",
} as const;
