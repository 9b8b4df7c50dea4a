// Makes a rendered Word document inert: whatever the file smuggled into the markup (scripts, frames, forms,
// media, remote pictures, style imports) is taken out before anyone looks at it.
const REMOVED = [
  "script", "noscript", "iframe", "frame", "frameset", "object", "embed", "applet", "link", "meta", "base", "form",
  "input", "button", "select", "textarea", "option", "optgroup", "datalist", "output", "fieldset", "keygen",
  "audio", "video", "source", "track", "portal", "foreignObject", "animate", "animateMotion", "animateTransform",
  "animateColor", "set", "discard",
].map((name) => name.toLowerCase());
const DROPPED_ATTRIBUTES = new Set(["target", "formaction", "srcdoc", "srcset", "ping", "action", "background", "poster", "data", "lowsrc", "dynsrc"]);
const SOURCE_ATTRIBUTES = new Set(["src", "href", "xlink:href"]);
const SAFE_SOURCE = /^\s*(?:blob:|data:image\/)/i;


/** A link to a place inside the document stays; any other target goes. */
const isInternalLink = (element: Element, value: string) => element.localName === "a" && value.trim().startsWith("#");

/** Outside url() references and @import rules lose their address; blob: and picture data stay. */
export function neutraliseCss(css: string): string {
  return css
    .replace(/@import[^;]*;?/gi, "")
    .replace(/url\(\s*(['"]?)(.*?)\1\s*\)/gi, (whole: string, _quote: string, address: string) => (SAFE_SOURCE.test(address) ? whole : "none"))
    .replace(/(?:image-set|-webkit-image-set)\(/gi, "none(");
}

export function sanitiseRendered(root: Element): void {
  for (const element of [...root.querySelectorAll("*")]) {
    if (REMOVED.includes(element.localName.toLowerCase())) {
      element.remove();
      continue;
    }
    for (const attribute of [...element.attributes]) {
      const name = attribute.name.toLowerCase();
      if (name.startsWith("on") || DROPPED_ATTRIBUTES.has(name)) element.removeAttribute(attribute.name);
      else if (SOURCE_ATTRIBUTES.has(name) && !SAFE_SOURCE.test(attribute.value) && !isInternalLink(element, attribute.value)) {
        element.removeAttribute(attribute.name);
      } else if (name === "style") element.setAttribute("style", neutraliseCss(attribute.value));
    }
    if (element.localName === "style") element.textContent = neutraliseCss(element.textContent ?? "");
  }
}
