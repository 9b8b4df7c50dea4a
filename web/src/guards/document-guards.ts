// The page's own guards against browser behaviour that has no place in a desktop window.

const ZOOM_KEYS = new Set(["+", "=", "-", "_", "0"]);
const CTRL_SHIFT_KEYS = new Set(["i", "j", "c", "s"]);
const CTRL_KEYS = new Set(["p", "s", "u"]);

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/** Developer tools, zoom, print, save and view-source keys. */
export function isBlockedKey(press: KeyPress): boolean {
  const key = press.key.toLowerCase();
  if (key === "f12") return true;
  if ((press.ctrlKey || press.metaKey) && ZOOM_KEYS.has(key)) return true;
  if (!press.ctrlKey) return false;
  return press.shiftKey ? CTRL_SHIFT_KEYS.has(key) : CTRL_KEYS.has(key);
}

function cancel(event: Event): void {
  event.preventDefault();
}

export function installDocumentGuards(doc: Document): void {
  for (const type of ["contextmenu", "dragstart", "dragover", "drop"]) doc.addEventListener(type, cancel);
  doc.addEventListener(
    "keydown",
    (event) => {
      if (!isBlockedKey(event)) return;
      event.preventDefault();
      event.stopPropagation();
    },
    { capture: true },
  );
  doc.addEventListener(
    "wheel",
    (event) => {
      if (event.ctrlKey) event.preventDefault();
    },
    { passive: false },
  );
}
