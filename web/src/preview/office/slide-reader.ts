// Reads a presentation's text for the preview: each slide's title, bullets and table rows, and its notes.
import type { RangedReader } from "../../host/ranged-reader";
import type { Slide } from "./slides-model";
import { SLIDES_CUT } from "./texts";
import { readEntry, readZipDirectory, ZipRefused, type ZipEntry } from "../../lib/zip-reader";

export const MAX_SLIDES = 300;
const MAX_XML_CHARS = 5_000_000;
/** A UTF-8 part of 5,000,000 characters takes at most four bytes for each. */
const MAX_XML_BYTES = 4 * MAX_XML_CHARS;
const SLIDE_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
const NOTES_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide";
const SLIDE_PART = /^ppt\/slides\/slide([0-9]+)\.xml$/;
const SKIPPED_PLACEHOLDERS = new Set(["sldNum", "dt", "ftr"]);

interface Relationship {
  id: string;
  type: string;
  target: string;
}

export async function readSlides(reader: RangedReader): Promise<{ slides: Slide[]; warnings: string[] }> {
  const entries = new Map((await readZipDirectory(reader)).map((entry) => [entry.name, entry]));
  const text = (name: string) => readText(reader, entries.get(name));
  const xml = async (name: string) => parseXml(await text(name));
  const order = await slideOrder(entries, xml, text);
  const slides: Slide[] = [];
  for (const name of order.slice(0, MAX_SLIDES)) {
    const doc = await xml(name);
    if (!doc) continue;
    const notesName = (await relationships(name, xml)).find((rel) => rel.type === NOTES_TYPE)?.target;
    const notes = notesName ? await xml(notesName) : null;
    slides.push({ number: slides.length + 1, ...slideText(doc), notes: notes ? notesText(notes) : "" });
  }
  return { slides, warnings: order.length > MAX_SLIDES ? [SLIDES_CUT] : [] };
}

async function readText(reader: RangedReader, entry: ZipEntry | undefined): Promise<string | null> {
  if (!entry) return null;
  try {
    const text = new TextDecoder().decode(await readEntry(reader, entry, MAX_XML_BYTES));
    return text.length > MAX_XML_CHARS ? null : text;
  } catch (failure) {
    if (failure instanceof ZipRefused) return null;
    throw failure;
  }
}

function parseXml(text: string | null): Document | null {
  if (text === null) return null;
  const doc = new DOMParser().parseFromString(text, "application/xml");
  return doc.getElementsByTagName("parsererror").length > 0 ? null : doc;
}

/** The presentation's own list, else its relationships, else the slide files by number. */
async function slideOrder(
  entries: Map<string, ZipEntry>,
  xml: (name: string) => Promise<Document | null>,
  text: (name: string) => Promise<string | null>,
): Promise<string[]> {
  const rels = (await relationships("ppt/presentation.xml", xml)).filter((rel) => rel.type === SLIDE_TYPE && entries.has(rel.target));
  if (rels.length > 0) {
    const byId = new Map(rels.map((rel) => [rel.id, rel.target]));
    // The list's relationship ids are prefixed attributes, read from the text as every parser sees them.
    const listed = [...((await text("ppt/presentation.xml")) ?? "").matchAll(/<(?:[\w.-]+:)?sldId\b[^>]*?\s[\w.-]+:id="([^"]*)"/g)];
    const ordered = listed.map((match) => byId.get(match[1]!)).filter((target): target is string => target !== undefined);
    return ordered.length > 0 ? [...new Set(ordered)] : rels.map((rel) => rel.target);
  }
  return [...entries.keys()]
    .filter((name) => SLIDE_PART.test(name))
    .sort((a, b) => Number(SLIDE_PART.exec(a)![1]) - Number(SLIDE_PART.exec(b)![1]));
}

async function relationships(part: string, xml: (name: string) => Promise<Document | null>): Promise<Relationship[]> {
  const slash = part.lastIndexOf("/");
  const folder = part.slice(0, slash + 1);
  const doc = await xml(`${folder}_rels/${part.slice(slash + 1)}.rels`);
  if (!doc) return [];
  return byLocalName(doc.documentElement, "Relationship")
    .filter((rel) => rel.getAttribute("TargetMode") !== "External")
    .map((rel) => ({ id: rel.getAttribute("Id") ?? "", type: rel.getAttribute("Type") ?? "", target: resolve(folder, rel.getAttribute("Target") ?? "") }));
}

/** A relationship target against the folder of the part that names it. */
function resolve(folder: string, target: string): string {
  const segments = target.startsWith("/") ? [] : folder.split("/").filter(Boolean);
  for (const segment of target.split("/")) {
    if (segment === "..") segments.pop();
    else if (segment && segment !== ".") segments.push(segment);
  }
  return segments.join("/");
}

function byLocalName(root: Element, name: string): Element[] {
  return [...root.getElementsByTagName("*")].filter((element) => element.localName === name);
}

function childrenNamed(element: Element, name: string): Element[] {
  return [...element.children].filter((child) => child.localName === name);
}

const paragraphText = (paragraph: Element) =>
  byLocalName(paragraph, "t")
    .map((run) => run.textContent ?? "")
    .join("")
    .trim();

function placeholderType(shape: Element): string | null {
  const ph = byLocalName(shape, "ph").find((element) => element.parentElement?.localName === "nvPr");
  return ph ? (ph.getAttribute("type") ?? "body") : null;
}

function slideText(doc: Document): { title: string; bullets: string[] } {
  let title = "";
  const shapes: string[][] = [];
  for (const element of doc.documentElement.getElementsByTagName("*")) {
    if (element.localName === "sp") {
      const type = placeholderType(element);
      if (type && SKIPPED_PLACEHOLDERS.has(type)) continue;
      const body = childrenNamed(element, "txBody")[0];
      const paragraphs = body ? childrenNamed(body, "p").map(paragraphText).filter(Boolean) : [];
      if (!title && (type === "title" || type === "ctrTitle")) title = paragraphs.join(" ");
      else if (paragraphs.length > 0) shapes.push(paragraphs);
    } else if (element.localName === "tr") {
      const cells = childrenNamed(element, "tc").map((cell) => byLocalName(cell, "p").map(paragraphText).filter(Boolean).join(" "));
      if (cells.some(Boolean)) shapes.push([cells.join(" | ")]);
    }
  }
  if (!title && shapes[0]?.length === 1) title = shapes.shift()![0]!;
  return { title, bullets: shapes.flat() };
}

function notesText(doc: Document): string {
  return byLocalName(doc.documentElement, "sp")
    .filter((shape) => placeholderType(shape) === "body")
    .flatMap((shape) => byLocalName(shape, "p").map(paragraphText).filter(Boolean))
    .join("\n");
}
