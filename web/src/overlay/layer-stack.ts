// Everything above the page that Escape can dismiss, topmost last: dialogs, menus, notices and the expanded
// preview dock. One listener owns the key, so one press closes exactly the top layer. Dialogs are modal:
// the page and the dialogs below the top one are inert, and Tab stays inside the top dialog.

export const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), textarea:not([disabled]), select:not([disabled]), [tabindex]:not([tabindex="-1"])';

export type LayerKind = "dialog" | "menu" | "notice" | "dock";

interface Layer {
  element: HTMLElement;
  kind: LayerKind;
  close: () => void;
  returnFocus: Element | null;
}

const layers: Layer[] = [];
const documentsListening = new WeakSet<Document>();

/** Registers an open layer; the returned function unregisters it and gives focus back when it held it. */
export function pushLayer(element: HTMLElement, kind: LayerKind, close: () => void): () => void {
  const doc = element.ownerDocument;
  const layer: Layer = { element, kind, close, returnFocus: doc.activeElement };
  layers.push(layer);
  listenForKeys(doc);
  markInert(doc);
  return () => {
    const index = layers.indexOf(layer);
    if (index < 0) return;
    layers.splice(index, 1);
    markInert(doc);
    const active = doc.activeElement;
    const focusWasInside = active === null || active === doc.body || element.contains(active);
    const previous = layer.returnFocus;
    if (focusWasInside && previous instanceof HTMLElement && previous.isConnected) previous.focus();
  };
}

function topDialog(): Layer | undefined {
  for (let index = layers.length - 1; index >= 0; index--) {
    if (layers[index]!.kind === "dialog") return layers[index];
  }
  return undefined;
}

function markInert(doc: Document): void {
  const top = topDialog();
  doc.getElementById("root")?.toggleAttribute("inert", top !== undefined);
  for (const layer of layers) {
    if (layer.kind === "dialog") layer.element.toggleAttribute("inert", layer !== top);
  }
}

function listenForKeys(doc: Document): void {
  if (documentsListening.has(doc)) return;
  documentsListening.add(doc);
  doc.addEventListener("keydown", (event) => {
    const top = layers[layers.length - 1];
    if (!top) return;
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      top.close();
    } else if (event.key === "Tab") {
      // A menu does not keep focus; leaving it by Tab closes it.
      if (top.kind === "menu") top.close();
      const dialog = topDialog();
      if (dialog) keepFocusInside(event, dialog.element);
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
