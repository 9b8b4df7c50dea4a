import { toBase64Url } from './encoding.js';

// What an administrator pastes on a PC: this server's address and key, and one active connection secret.
export const connectionCode = (backendUrl: string, publishableKey: string, secret: string) =>
  `CVAC1-${toBase64Url(new TextEncoder().encode(JSON.stringify({ v: 1, backendUrl, publishableKey, secret })))}`;
