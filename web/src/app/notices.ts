import { errorMessage } from "../host/app-error";
import { revealSavedFile } from "../host/save-file";

export interface NoticeAction {
  label: string;
  run(): void;
}

export interface Notice {
  id: number;
  text: string;
  action: NoticeAction | null;
}

export interface Notices {
  /** Shows a notice above every panel; one with an action stays until it is dismissed. */
  show(text: string, action?: NoticeAction): number;
  dismiss(id: number): void;
  /** The notices shown, oldest first. */
  list(): readonly Notice[];
  subscribe(listener: () => void): () => void;
}

/** Notices shown at once; an older one gives way to a newer one. */
const MAX_SHOWN = 3;
/** How long a notice without an action stays. */
export const NOTICE_MS = 8_000;

export function createNotices(): Notices {
  let shown: readonly Notice[] = [];
  let nextId = 1;
  const listeners = new Set<() => void>();
  const changed = (next: readonly Notice[]) => {
    shown = next;
    for (const listener of [...listeners]) listener();
  };
  const notices: Notices = {
    show(text, action) {
      const id = nextId++;
      changed([...shown, { id, text, action: action ?? null }].slice(-MAX_SHOWN));
      if (!action) setTimeout(() => notices.dismiss(id), NOTICE_MS);
      return id;
    },
    dismiss(id) {
      if (shown.some((notice) => notice.id === id)) changed(shown.filter((notice) => notice.id !== id));
    },
    list: () => shown,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
  return notices;
}

export const SHOW_IN_FOLDER = "Show in folder";

/** "Saved: <name>" with the button that shows the file in its folder; a failure to show it is a notice too. */
export function showSavedNotice(notices: Notices, saved: { fileName: string; path: string }): number {
  return notices.show(`Saved: ${saved.fileName}`, {
    label: SHOW_IN_FOLDER,
    run: () => {
      revealSavedFile(saved.path).catch((failure: unknown) => notices.show(errorMessage(failure)));
    },
  });
}
