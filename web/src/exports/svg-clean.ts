// Generated pictures are cleaned before they are shown or saved: nothing in them may run, load or link.
// The picture is parsed into a detached document of its own, never into the page.

const REMOVED_ELEMENTS = new Set(
  [
    "script", "foreignObject", "iframe", "object", "embed", "audio", "video", "canvas", "handler", "listener",
    "animate", "animateMotion", "animateTransform", "animateColor", "set", "discard",
  ].map((name) => name.toLowerCase()),
);
const ADDRESS_ATTRIBUTES = new Set(["href", "src", "action", "formaction"]);
const IMAGE_DATA = /^data:image\/(png|jpeg|gif|webp|svg\+xml)[;,]/i;
const RISKY_VALUE = /javascript:|vbscript:|data:(text\/html|application\/|text\/javascript|image\/svg\+xml[^,]*,\s*<)/i;
const EXTERNAL_URL = /url\(\s*(?!['"]?#)/i;

/** Drops declarations that reach outside the picture from a style sheet's text. */
export function cleanStyleText(css: string): string {
  return css
    .replace(/@import[^;]*;?/gi, "")
    .replace(/url\(\s*(?!['"]?#)[^)]*\)/gi, "none")
    .replace(/expression\s*\(/gi, "(")
    .replace(/-moz-binding\s*:[^;}]*;?/gi, "")
    .replace(/behavior\s*:[^;}]*;?/gi, "")
    .replace(/javascript:/gi, "");
}

/** The picture without active content or outside references; throws when it is not an SVG document. */
export function cleanSvg(svg: string): string {
  // Declarations go before parsing, so no entity is ever expanded and no style sheet is ever named.
  const text = svg
    .replace(/<\?xml-stylesheet[\s\S]*?\?>/gi, "")
    .replace(/<!DOCTYPE(?:[^[>]|\[[\s\S]*?\])*>/gi, "")
    .replace(/<!ENTITY[\s\S]*?>/gi, "")
    // Character data is written out as plain text, which every XML reader takes the same way.
    .replace(/<!\[CDATA\[([\s\S]*?)\]\]>/g, (_all, data: string) =>
      data.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;"),
    );
  const document = new DOMParser().parseFromString(text, "image/svg+xml");
  const root = document.documentElement;
  if (!root || root.localName !== "svg" || document.getElementsByTagName("parsererror").length > 0) {
    throw new Error("not an SVG picture");
  }
  cleanElement(root);
  return new XMLSerializer().serializeToString(root);
}

function cleanElement(element: Element): void {
  for (const child of Array.from(element.children)) {
    const name = child.localName.toLowerCase();
    if (REMOVED_ELEMENTS.has(name)) {
      child.remove();
      continue;
    }
    let kept = child;
    if (name === "a") kept = linkAsGroup(child);
    cleanElement(kept);
  }
  for (const node of Array.from(element.childNodes)) {
    if (node.nodeType === 7 /* processing instruction */) node.remove();
  }
  if (element.localName.toLowerCase() === "style") element.textContent = cleanStyleText(element.textContent ?? "");
  for (const attribute of Array.from(element.attributes)) {
    if (!keepAttribute(attribute.localName.toLowerCase(), attribute.value)) element.removeAttributeNode(attribute);
  }
}

/** A link becomes a plain group around the same content. */
function linkAsGroup(link: Element): Element {
  const group = link.ownerDocument.createElementNS("http://www.w3.org/2000/svg", "g");
  for (const attribute of Array.from(link.attributes)) {
    if (!ADDRESS_ATTRIBUTES.has(attribute.localName.toLowerCase())) group.setAttribute(attribute.name, attribute.value);
  }
  while (link.firstChild) group.appendChild(link.firstChild);
  link.replaceWith(group);
  return group;
}

function keepAttribute(name: string, value: string): boolean {
  if (name.startsWith("on")) return false;
  if (ADDRESS_ATTRIBUTES.has(name)) {
    const address = value.trim();
    return address.startsWith("#") || IMAGE_DATA.test(address);
  }
  if (RISKY_VALUE.test(value)) return false;
  if (name === "style" && EXTERNAL_URL.test(value)) return false;
  return true;
}
