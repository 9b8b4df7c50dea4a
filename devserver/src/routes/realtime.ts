import type { IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocketServer, type RawData, type WebSocket } from 'ws';
import { isObject } from '../http/body.js';
import { resolveCaller } from '../services/callers.js';
import type { ProjectKeys } from '../services/keys.js';
import type { RealtimeService, Subscription } from '../services/realtime.js';

// The realtime socket as the Supabase client speaks it with protocol version 2.0.0: text frames holding
// [join_ref, ref, topic, event, payload], a heartbeat on the topic "phoenix", and channels named
// "realtime:" + topic that must be private.
export const REALTIME_SOCKET_PATH = '/realtime/v1/websocket';
const PROTOCOL_VERSION = '2.0.0';
const TOPIC_PREFIX = 'realtime:';
const MAX_FRAME_BYTES = 1024 * 1024;

type Frame = [string | null, string | null, string, string, unknown];

function parseFrame(data: RawData, isBinary: boolean): Frame | null {
  if (isBinary) return null;
  try {
    const value = JSON.parse(data.toString());
    const valid = Array.isArray(value) && value.length === 5 && typeof value[2] === 'string' && typeof value[3] === 'string'
      && (value[0] === null || typeof value[0] === 'string') && (value[1] === null || typeof value[1] === 'string');
    return valid ? (value as Frame) : null;
  } catch {
    return null;
  }
}

function refuseUpgrade(socket: Duplex, status: number, message: string): void {
  const body = JSON.stringify({ message });
  socket.end(`HTTP/1.1 ${status} ${status === 401 ? 'Unauthorized' : 'Bad Request'}\r\ncontent-type: application/json\r\n`
    + `content-length: ${Buffer.byteLength(body)}\r\nconnection: close\r\n\r\n${body}`);
}

export function createRealtimeUpgrade(realtime: RealtimeService, keys: ProjectKeys) {
  const server = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME_BYTES });

  function serve(ws: WebSocket): void {
    const channels = new Map<string, Subscription>();
    const send = (frame: Frame) => {
      if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(frame));
    };
    const reply = (frame: Frame, status: 'ok' | 'error', response: unknown) =>
      send([frame[0], frame[1], frame[2], 'phx_reply', { status, response }]);
    const leave = (topic: string) => {
      const channel = channels.get(topic);
      if (channel) realtime.remove(channel);
      channels.delete(topic);
    };

    async function join(frame: Frame): Promise<void> {
      const [joinRef, , fullTopic, , payload] = frame;
      const config = isObject(payload) && isObject(payload.config) ? payload.config : {};
      const topic = fullTopic.slice(TOPIC_PREFIX.length);
      if (!fullTopic.startsWith(TOPIC_PREFIX) || topic === '') return reply(frame, 'error', { reason: 'Unknown topic' });
      if (config.private !== true) return reply(frame, 'error', { reason: 'PrivateOnly: This project only allows private channels' });
      const token = isObject(payload) && typeof payload.access_token === 'string' ? payload.access_token : null;
      const member = realtime.member(token);
      if (!member) return reply(frame, 'error', { reason: 'InvalidJWTToken: the access token is invalid or has expired' });
      const changes = realtime.changeFilters(config.postgres_changes);
      if (typeof changes === 'string') return reply(frame, 'error', { reason: changes });
      if (!(await realtime.mayJoin(member, topic))) {
        return reply(frame, 'error', { reason: `Unauthorized: You do not have permissions to read from this Channel topic: ${topic}` });
      }
      leave(fullTopic);
      const channel: Subscription = {
        topic, member, changes,
        send: (event, message) => send([joinRef, null, fullTopic, event, message]),
        close: (reason) => {
          send([joinRef, null, fullTopic, 'system', { extension: 'system', status: 'error', message: reason, channel: topic }]);
          send([joinRef, null, fullTopic, 'phx_close', {}]);
          channels.delete(fullTopic);
        },
      };
      channels.set(fullTopic, channel);
      realtime.add(channel);
      reply(frame, 'ok', { postgres_changes: changes.map(({ id, event, schema, table }) => ({ id, event, schema, table })) });
      if (changes.length > 0) {
        channel.send('system', { extension: 'postgres_changes', status: 'ok', message: 'Subscribed to PostgreSQL', channel: topic });
      }
    }

    // A refreshed token replaces the channel's member once row security still lets them in; else it ends.
    async function refresh(frame: Frame): Promise<void> {
      const channel = channels.get(frame[2]);
      const payload = frame[4];
      if (!channel || !isObject(payload) || typeof payload.access_token !== 'string') return;
      const member = realtime.member(payload.access_token);
      if (!member || !(await realtime.mayJoin(member, channel.topic))) {
        realtime.remove(channel);
        channel.close('The access token no longer allows this channel');
        return;
      }
      channel.member = member;
      reply(frame, 'ok', {});
    }

    async function handle(frame: Frame): Promise<void> {
      const [, , topic, event] = frame;
      if (topic === 'phoenix' && event === 'heartbeat') return reply(frame, 'ok', {});
      if (event === 'phx_join') return join(frame);
      if (event === 'access_token') return refresh(frame);
      if (event === 'phx_leave') {
        leave(topic);
        reply(frame, 'ok', {});
        return send([frame[0], frame[1], topic, 'phx_close', {}]);
      }
    }

    ws.on('message', (data, isBinary) => {
      const frame = parseFrame(data, isBinary);
      if (!frame) return;
      handle(frame).catch((error) => {
        console.error('realtime request failed:', error);
        reply(frame, 'error', { reason: 'the request failed on the server' });
      });
    });
    ws.on('close', () => {
      for (const topic of [...channels.keys()]) leave(topic);
    });
  }

  const upgrade = (req: IncomingMessage, socket: Duplex, head: Buffer) => {
    const url = new URL(req.url ?? '/', 'http://localhost');
    if (url.pathname !== REALTIME_SOCKET_PATH) return refuseUpgrade(socket, 400, 'no socket at this address');
    const caller = resolveCaller(keys, { apikey: url.searchParams.get('apikey') ?? '' });
    if (!caller.ok) return refuseUpgrade(socket, 401, 'Invalid API key');
    if (url.searchParams.get('vsn') !== PROTOCOL_VERSION) return refuseUpgrade(socket, 400, `only protocol version ${PROTOCOL_VERSION} is served`);
    server.handleUpgrade(req, socket, head, serve);
  };
  // Upgraded sockets no longer belong to the HTTP server, so stopping must end them itself.
  const close = () => {
    for (const client of server.clients) client.terminate();
    server.close();
  };
  return { upgrade, close };
}
