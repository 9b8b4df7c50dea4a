// Draws a Word document into a frame's own document with docx-preview, one document at a time.
import { sanitiseRendered } from "./word-sanitize";

/** The frame's own policy: nothing loads but pictures held in the page, no scripts, fonts, frames or forms. */
export const FRAME_POLICY = "default-src 'none'; img-src blob: data:; style-src 'unsafe-inline'; font-src 'none'; frame-src 'none'; form-action 'none'";
export const FRAME_DOCUMENT =
  `<!doctype html><html><head><meta http-equiv="Content-Security-Policy" content="${FRAME_POLICY}">` +
  '<meta name="referrer" content="no-referrer"></head><body style="margin:0"></body></html>';
/** The space left beside the page when it is zoomed to the frame's width. */
const FIT_MARGIN = 32;

let queue: Promise<unknown> = Promise.resolve();

/** Renders run one after another: docx-preview keeps state of its own while it works. */
function inTurn<T>(task: () => Promise<T>): Promise<T> {
  const run = queue.then(task, task);
  queue = run.catch(() => {});
  return run;
}

interface ElementShape {
  ns?: string;
  tagName: string;
  className?: string;
  style?: string | Record<string, string>;
  children?: unknown[];
  [property: string]: unknown;
}

/**
 * docx-preview's element factory, bound to the frame's document: what the file names is made under the frame's
 * policy, never the page's.
 */
function factoryFor(doc: Document) {
  const make = (shape: ElementShape | Node | string): Node => {
    if (typeof shape === "string") return doc.createTextNode(shape);
    if (shape instanceof doc.defaultView!.Node || shape instanceof Node) return shape as Node;
    const { ns, tagName, className, style, children, ...properties } = shape as ElementShape;
    if (tagName === "#fragment") {
      const fragment = doc.createDocumentFragment();
      children?.forEach((child) => fragment.appendChild(make(child as ElementShape)));
      return fragment;
    }
    if (tagName === "#comment") return doc.createComment(children ? String(children[0]) : "");
    const element = ns ? doc.createElementNS(ns, tagName) : doc.createElement(tagName);
    if (className) element.setAttribute("class", className);
    if (typeof style === "string") element.setAttribute("style", style);
    else if (style) Object.assign((element as HTMLElement).style, style);
    for (const [key, value] of Object.entries(properties)) if (value !== undefined) (element as unknown as Record<string, unknown>)[key] = value;
    children?.forEach((child) => element.appendChild(make(child as ElementShape)));
    return element;
  };
  return make;
}

/** Renders `bytes` into the frame's body, makes the result inert and zooms it to the frame; throws on failure. */
export function renderWord(frame: HTMLIFrameElement, bytes: Uint8Array, cancelled: () => boolean): Promise<void> {
  return inTurn(async () => {
    const doc = frame.contentDocument;
    if (cancelled() || !doc?.body) return;
    const { renderAsync } = await import("docx-preview");
    const body = doc.body;
    await renderAsync(bytes, body, body, {
      breakPages: true,
      ignoreFonts: true,
      renderHeaders: true,
      renderFooters: true,
      renderFootnotes: true,
      renderEndnotes: true,
      renderComments: false,
      renderChanges: false,
      renderAltChunks: false,
      useBase64URL: true,
      h: factoryFor(doc) as (shape: unknown) => Node,
    });
    sanitiseRendered(body);
    fitToFrame(frame);
  });
}

export function fitToFrame(frame: HTMLIFrameElement): void {
  const body = frame.contentDocument?.body;
  if (!body) return;
  body.style.zoom = "1";
  const pages = [...body.querySelectorAll<HTMLElement>("section")];
  const pageWidth = Math.max(0, ...pages.map((page) => page.offsetWidth));
  if (pageWidth > 0) body.style.zoom = String(Math.max(0.1, (frame.clientWidth - FIT_MARGIN) / pageWidth));
}
