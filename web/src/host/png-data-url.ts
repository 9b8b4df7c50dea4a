import { base64ToBase64Url } from "../lib/base64url";

const PNG_DATA_PREFIX = "data:image/png;base64,";
const BASE64_BODY = /^[A-Za-z0-9+/]+={0,2}$/;

/** The PNG of a data address as base64url without padding, or null for a data address of any other form. */
export function pngDataUrlToBase64Url(dataUrl: string): string | null {
  if (!dataUrl.startsWith(PNG_DATA_PREFIX)) return null;
  const body = dataUrl.slice(PNG_DATA_PREFIX.length);
  return BASE64_BODY.test(body) ? base64ToBase64Url(body) : null;
}
