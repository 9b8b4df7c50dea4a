// Open dialogs, topmost last. Only the top one takes input; the page and the dialogs below it are inert.

export const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), textarea:not([disabled]), select:not([disabled]), [tabindex]:not([tabindex="-1"])';

interface OpenDialog {
  element: HTMLElement;
  close: () => void;
  returnFocus: Element | null;
}

const stack: OpenDialog[] = [];
const documentsListening = new WeakSet<Document>();

/** Registers an open dialog; the returned function unregisters it and gives focus back. */
export function pushDialog(element: HTMLElement, close: () => void): () => void {
  const doc = element.ownerDocument;
  const entry: OpenDialog = { element, close, returnFocus: doc.activeElement };
  stack.push(entry);
  listenForKeys(doc);
  markInert(doc);
  return () => {
    const index = stack.indexOf(entry);
    if (index < 0) return;
    stack.splice(index, 1);
    markInert(doc);
    const previous = entry.returnFocus;
    if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
  };
}

function markInert(doc: Document): void {
  doc.getElementById("root")?.toggleAttribute("inert", stack.length > 0);
  stack.forEach((dialog, index) => dialog.element.toggleAttribute("inert", index < stack.length - 1));
}

function listenForKeys(doc: Document): void {
  if (documentsListening.has(doc)) return;
  documentsListening.add(doc);
  doc.addEventListener("keydown", (event) => {
    const top = stack[stack.length - 1];
    if (!top) return;
    if (event.key === "Escape") {
      event.preventDefault();
      top.close();
    } else if (event.key === "Tab") {
      keepFocusInside(event, top.element);
    }
  });
}

function keepFocusInside(event: KeyboardEvent, container: HTMLElement): void {
  const items = [...container.querySelectorAll<HTMLElement>(FOCUSABLE)];
  const first = items[0];
  const last = items[items.length - 1];
  if (!first || !last) {
    event.preventDefault();
    return;
  }
  const active = container.ownerDocument.activeElement;
  const outside = !container.contains(active);
  if (event.shiftKey && (active === first || outside)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || outside)) {
    event.preventDefault();
    first.focus();
  }
}
