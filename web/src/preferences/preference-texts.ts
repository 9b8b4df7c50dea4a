export const PREFERENCE_TEXTS = {
  title: "General Settings",
  display: "Display",
  textSize: "Text size",
  typedSize: "Other size (%)",
  applySize: "Apply",
  highContrast: "High contrast",
  notifications: "Notifications",
  sounds: "Notification sounds",
  toasts: "Desktop notifications on this PC",
  exportFont: "Font for created files",
  shortcuts: "Keyboard shortcuts",
  keys: "Keys",
  action: "Action",
} as const;

export const SHORTCUTS: ReadonlyArray<readonly [string, string]> = [
  ["Tab / Shift+Tab", "Move to the next / previous control"],
  ["Enter or Space", "Press the focused button"],
  ["Esc", "Close a dialog or menu"],
  ["Esc", "Restore an expanded file preview to its panel"],
  ["Left / Right arrow", "Resize the file preview panel (on its splitter)"],
  ["Enter", "Sign in from the password field"],
  ["Ctrl+V", "Paste (for example the PC connection code)"],
];
