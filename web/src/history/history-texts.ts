export const HISTORY_TEXTS = {
  title: "History",
  intro: "Your own prompts and uploads, newest first. History is read-only.",
  search: "Search your prompts and uploads",
  searchButton: "Search",
  prompts: "Prompts",
  uploads: "Uploads",
  olderPrompts: "Show older prompts",
  moreUploads: "Show more uploads",
  noPrompts: "Your prompts will appear here.",
  noMatchingPrompts: "No prompts match your search.",
  noUploads: "Your uploads and their details will appear here.",
  noMatchingUploads: "No uploads match your search.",
  askAgain: "Ask again",
  preview: "Preview",
  reason: "Reason",
  description: "Description",
  loading: "Loading…",
} as const;

const TIME = new Intl.DateTimeFormat("en-IN", { timeZone: "Asia/Kolkata", hour: "2-digit", minute: "2-digit" });
const WHEN = new Intl.DateTimeFormat("en-IN", { timeZone: "Asia/Kolkata", dateStyle: "medium", timeStyle: "short" });

export const timeOfDay = (at: string) => TIME.format(new Date(at));
export const dateAndTime = (at: string) => WHEN.format(new Date(at));
