import type { IncomingMessage, ServerResponse } from 'node:http';
import type { Readable } from 'node:stream';
import type { Fault } from '../services/faults.js';
import { corsHeaders } from './cors.js';

const OVERSIZE_CHUNK = 64 * 1024;

// A JSON text of exactly `bytes` bytes, sent whole with its length declared or in chunks without one.
function sendOversize(res: ServerResponse, bytes: number, chunked: boolean): void {
  const headers: Record<string, string> = { ...corsHeaders, 'content-type': 'application/json' };
  if (!chunked) headers['content-length'] = String(bytes);
  res.writeHead(200, headers);
  const filler = Buffer.alloc(OVERSIZE_CHUNK, 0x61);
  res.write('"');
  let left = bytes - 2;
  const writeMore = (): void => {
    while (left > 0) {
      const piece = filler.subarray(0, Math.min(left, OVERSIZE_CHUNK));
      left -= piece.length;
      if (!res.write(piece)) {
        res.once('drain', writeMore);
        return;
      }
    }
    res.end('"');
  };
  writeMore();
}

// Plays a fault before the request reaches its service. True when the fault took the answer over (answered it,
// cut it or withholds it), so the service must not run.
export async function applyFaultBefore(fault: Fault | null, req: IncomingMessage, res: ServerResponse): Promise<boolean> {
  if (!fault) return false;
  if (fault.delayMs > 0) await new Promise((resolve) => setTimeout(resolve, fault.delayMs));
  if (fault.drop) {
    req.socket.destroy();
    return true;
  }
  if (fault.stall === 'answer') return true;
  if (fault.stall === 'body') {
    res.writeHead(200, { ...corsHeaders, 'content-type': 'application/json', 'content-length': '4096' });
    res.write('{"stalled":"');
    return true;
  }
  if (fault.redirect !== null) {
    res.writeHead(302, { ...corsHeaders, location: fault.redirect, 'content-type': 'text/plain', ...fault.headers });
    res.end('Found');
    return true;
  }
  if (fault.oversize) {
    sendOversize(res, fault.oversize.bytes, fault.oversize.chunked);
    return true;
  }
  if (fault.status !== null) {
    res.writeHead(fault.status, { ...corsHeaders, 'content-type': 'application/json', ...fault.headers });
    res.end(req.method === 'HEAD' ? undefined : fault.body);
    return true;
  }
  return false;
}

// After the service ran: a fault that loses the answer cuts the connection instead of answering, or holds it.
export function dropsAnswer(fault: Fault | null, req: IncomingMessage): boolean {
  if (fault?.holdAfter) return true;
  if (!fault?.dropAfter) return false;
  req.socket.destroy();
  return true;
}

// Streams `body` until the text sent holds `marker`, then cuts the connection once that piece has gone out.
export function cutOnceSent(body: Readable, res: ServerResponse, marker: string): void {
  let tail = '';
  body.on('data', (chunk: Buffer) => {
    const seen = tail + chunk.toString('utf8');
    if (!seen.includes(marker)) {
      tail = seen.slice(-marker.length);
      res.write(chunk);
      return;
    }
    body.destroy();
    // An orderly close after the bytes, never a reset: a reset can discard what the client has not read yet,
    // and the body is still cut, as its chunked framing never ends.
    res.write(chunk, () => res.socket?.end());
  });
  body.on('end', () => res.end());
  body.on('error', () => res.socket?.destroy());
}

// The host name a request was sent to, as the client's Host header names it, without a port.
export function requestHost(req: IncomingMessage): string {
  const host = (req.headers.host ?? '').toLowerCase();
  return host.startsWith('[') ? host.slice(0, host.indexOf(']') + 1) : host.replace(/:\d*$/, '');
}
