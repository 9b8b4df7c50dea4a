// The PNG copy of a cleaned picture, drawn on the page: the picture is only ever loaded as an image.
import { toBase64 } from "../lib/base64url";

export const PNG_UNAVAILABLE = "A PNG copy cannot be made here; the SVG file is available.";
export const PNG_FAILED = "The PNG copy could not be made; the SVG file is available.";
const MAX_PNG_EDGE = 4_096;

export type PngCopy = { ok: true; bytes: Uint8Array } | { ok: false; warning: string };

/** The picture's own width and height from its root element. */
export function svgSize(svg: string): { width: number; height: number } | null {
  const root = /<svg\b[^>]*>/i.exec(svg)?.[0] ?? "";
  const read = (name: string) => Number(new RegExp(`\\s${name}="([\\d.]+)(px)?"`).exec(root)?.[1]);
  const width = read("width");
  const height = read("height");
  return width > 0 && height > 0 ? { width, height } : null;
}

export async function pngCopy(svg: string): Promise<PngCopy> {
  const canvas = typeof document === "undefined" ? null : document.createElement("canvas");
  const context = canvas?.getContext("2d") ?? null;
  if (!canvas || !context || typeof Image === "undefined") return { ok: false, warning: PNG_UNAVAILABLE };
  try {
    const size = svgSize(svg);
    if (!size) throw new Error("the picture has no size");
    const scale = Math.min(2, MAX_PNG_EDGE / Math.max(size.width, size.height));
    canvas.width = Math.max(1, Math.round(size.width * scale));
    canvas.height = Math.max(1, Math.round(size.height * scale));
    const image = new Image();
    image.src = `data:image/svg+xml;base64,${toBase64(new TextEncoder().encode(svg))}`;
    await image.decode();
    context.fillStyle = "#FFFFFF";
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
    if (!blob) throw new Error("no PNG was made");
    return { ok: true, bytes: new Uint8Array(await blob.arrayBuffer()) };
  } catch {
    return { ok: false, warning: PNG_FAILED };
  }
}
