import { toBase64 } from "../lib/base64url";

/**
 * One of the page's own images from the asset store, as a data address. Only the page's own origin is
 * asked, so this never reaches the network.
 */
export async function readAppAsset(assetUrl: string, mimeType: string): Promise<string> {
  const target = new URL(assetUrl, window.location.href);
  if (target.origin !== window.location.origin) throw new Error("an asset outside the page's own store");
  const response = await fetch(target.href, { credentials: "omit" });
  if (!response.ok) throw new Error(`asset ${target.pathname}: ${response.status}`);
  return `data:${mimeType};base64,${toBase64(new Uint8Array(await response.arrayBuffer()))}`;
}
