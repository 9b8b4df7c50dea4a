/** The container above every panel that dialogs, menus and notices render into; made when missing. */
export function overlayRoot(doc: Document): HTMLElement {
  const existing = doc.getElementById("overlay-root");
  if (existing) return existing;
  const created = doc.createElement("div");
  created.id = "overlay-root";
  doc.body.append(created);
  return created;
}
