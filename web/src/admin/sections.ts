// The administration sections, in the order of the side list.
export const SECTIONS = [
  { name: "home", label: "Admin Home" },
  { name: "users", label: "Users & Domains" },
  { name: "models", label: "AI Models & API Keys" },
  { name: "budgets", label: "Token Limits & Budgets" },
  { name: "activity", label: "Activity & Audit" },
  { name: "notifications", label: "Notifications" },
  { name: "branding", label: "Branding" },
  { name: "data", label: "Data & Retention" },
  { name: "security", label: "Security" },
  { name: "system", label: "System & Updates" },
] as const;

export type SectionName = (typeof SECTIONS)[number]["name"];

