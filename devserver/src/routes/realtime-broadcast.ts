import { isObject, parseJson } from '../http/body.js';
import { json, type HttpAnswer } from '../http/errors.js';
import { resolveCaller } from '../services/callers.js';
import type { ProjectKeys } from '../services/keys.js';
import type { RealtimeService } from '../services/realtime.js';
import type { RouteRequest } from './route.js';

export const BROADCAST_PATH = '/realtime/v1/api/broadcast';
const MAX_MESSAGES = 100;

// Realtime's REST broadcast as the server's functions send it with the secret key:
// {"messages": [{"topic", "event", "payload", "private"}]}, answered 202 once the members have them.
export function broadcastRoute(realtime: RealtimeService, keys: ProjectKeys, request: RouteRequest): HttpAnswer {
  if (request.method !== 'POST') return json(405, { message: 'method not allowed' });
  const caller = resolveCaller(keys, request.headers);
  if (!caller.ok) return json(401, { message: 'Invalid API key or token' });
  // Only the secret key sends without the row security of realtime.messages, which this stand-in does not check here.
  if (caller.value.role !== 'service_role') return json(403, { message: 'Broadcasts need the secret key' });
  const body = parseJson(request.body);
  const messages = body.ok && isObject(body.value) ? body.value.messages : undefined;
  const valid = Array.isArray(messages) && messages.length >= 1 && messages.length <= MAX_MESSAGES
    && messages.every((m) => isObject(m) && typeof m.topic === 'string' && m.topic !== '' && typeof m.event === 'string'
      && m.event !== '' && (m.payload === undefined || isObject(m.payload)));
  if (!valid) return json(400, { message: 'messages must hold 1 to 100 objects with topic, event and payload' });
  for (const message of messages as Array<{ topic: string; event: string; payload?: Record<string, unknown> }>) {
    realtime.broadcast(message.topic, message.event, message.payload ?? {});
  }
  return { status: 202, headers: {} };
}
