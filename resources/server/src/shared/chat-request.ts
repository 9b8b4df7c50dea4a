// The chat request's form and limits, as the page checks them before sending.

export const MAX_REQUEST_BYTES = 6_291_456;

export interface ChatRequest {
  conversationId: string;
  sessionId: string;
  domainId?: string;
  prompt: string;
  history: { role: 'user' | 'assistant'; text: string; sha256?: string }[];
  documents: { uploadId: string; name: string; text: string }[];
  images: { uploadId: string; mediaType: 'image/png' | 'image/jpeg'; base64: string }[];
  fileRequest: boolean;
  continueFrom?: string;
  mode?: 'chat' | 'mail';
}

const BASE64 = /^[A-Za-z0-9+/]+={0,2}$/;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
const text = (value: unknown, min: number, max: number) =>
  typeof value === 'string' && value.length >= min && value.length <= max;
const id = (value: unknown) => text(value, 1, 128);
const list = (value: unknown, max: number, item: (entry: Record<string, unknown>) => boolean) =>
  Array.isArray(value) && value.length <= max &&
  value.every((entry) => typeof entry === 'object' && entry !== null && item(entry));

export const DOMAIN_CODE = /^[A-Z]{2,3}$/;

export function isChatRequest(body: Record<string, unknown>): body is ChatRequest & Record<string, unknown> {
  return id(body.conversationId) && id(body.sessionId) &&
    (body.domainId === undefined || (typeof body.domainId === 'string' && DOMAIN_CODE.test(body.domainId))) &&
    text(body.prompt, 1, 20_000) &&
    list(body.history, 40, (t) => (t.role === 'user' || t.role === 'assistant') && text(t.text, 0, 512_000) &&
      (t.sha256 === undefined || (typeof t.sha256 === 'string' && /^[0-9a-f]{64}$/.test(t.sha256)))) &&
    list(body.documents, 10, (d) => id(d.uploadId) && text(d.name, 1, 255) && text(d.text, 0, 2_000_000)) &&
    list(body.images, 10, (i) => id(i.uploadId) && (i.mediaType === 'image/png' || i.mediaType === 'image/jpeg') &&
      text(i.base64, 1, 14_000_000) && BASE64.test(i.base64 as string)) &&
    typeof body.fileRequest === 'boolean' &&
    (body.continueFrom === undefined || (typeof body.continueFrom === 'string' && UUID.test(body.continueFrom))) &&
    (body.mode === undefined || body.mode === 'chat' || body.mode === 'mail');
}
