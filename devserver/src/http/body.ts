import type { IncomingMessage } from 'node:http';
import { err, ok, type Result } from '../result.js';

export const MAX_BODY_BYTES = 8 * 1024 * 1024;

export async function readBody(req: IncomingMessage, limit = MAX_BODY_BYTES): Promise<Result<Buffer, 'too_large'>> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req) {
    size += (chunk as Buffer).length;
    if (size > limit) {
      req.resume();
      return err('too_large');
    }
    chunks.push(chunk as Buffer);
  }
  return ok(Buffer.concat(chunks));
}

// A JSON body as the services expect it: empty means {}, anything unparsable is refused.
export function parseJson(bytes: Buffer): Result<unknown, 'invalid_json'> {
  if (bytes.length === 0) return ok({});
  try {
    return ok(JSON.parse(bytes.toString('utf8')));
  } catch {
    return err('invalid_json');
  }
}

export const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
