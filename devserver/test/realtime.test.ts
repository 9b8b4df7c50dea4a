import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import type { RealtimeChannel, SupabaseClient } from '@supabase/supabase-js';
import { signedInUser, startTestServer } from './support.js';

const server = await startTestServer();
const user = await signedInUser(server, 'uma');
const otherUser = await signedInUser(server, 'victor');
const admin = await signedInUser(server, 'ada', { role: 'admin' });
// The client's disconnect leaves a 10-second timer behind, which would hold this file open after its last test.
after(() => {
  setTimeout(() => process.exit(), 100).unref();
});

interface Joined {
  status: string;
  channel: RealtimeChannel;
  received: unknown[];
}

// Joins a private channel and waits for the outcome; a refused channel is removed so it stops rejoining.
async function join(client: SupabaseClient, topic: string, options: { changes?: boolean; private?: boolean } = {}): Promise<Joined> {
  const received: unknown[] = [];
  const channel = client.channel(topic, { config: { private: options.private ?? true } });
  if (options.changes) {
    channel.on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'notifications' }, (change) => received.push(change.new));
  } else {
    channel.on('broadcast', { event: '*' }, (message) => received.push(message));
  }
  const status = await new Promise<string>((resolve) => {
    channel.subscribe((state, error) => resolve(error ? `${state}: ${error.message}` : state));
  });
  if (status !== 'SUBSCRIBED') await client.removeChannel(channel);
  return { status, channel, received };
}

const until = async (check: () => boolean) => {
  for (let i = 0; i < 100 && !check(); i++) await sleep(20);
};

test('users join their own private channels and the company\'s, never another user\'s or a public one', async () => {
  const refused = 'CHANNEL_ERROR: Unauthorized';
  const cases: [string, string, boolean, string][] = [
    ['own user channel', `user:${user.userId}`, true, 'SUBSCRIBED'],
    ['another user\'s channel', `user:${otherUser.userId}`, true, refused],
    ['the company branding', 'tenant:branding', true, 'SUBSCRIBED'],
    ['the PC the user signed in on', `device:${user.device.deviceId}`, true, 'SUBSCRIBED'],
    ['a PC the user never used', `device:${otherUser.device.deviceId}`, true, refused],
    ['administrators\' notifications', 'admin:notifications', true, refused],
    ['a public channel', `user:${user.userId}`, false, 'CHANNEL_ERROR: PrivateOnly'],
  ];
  for (const [name, topic, isPrivate, expected] of cases) {
    const joined = await join(user.client, topic, { private: isPrivate });
    assert.equal(joined.status.slice(0, expected.length), expected, name);
    if (joined.status === 'SUBSCRIBED') await user.client.removeChannel(joined.channel);
  }
});

test('the control broadcasts reach the members of their channel only', async () => {
  const own = await join(user.client, `user:${user.userId}`);
  const others = await join(otherUser.client, `user:${otherUser.userId}`);
  const branding = await join(otherUser.client, 'tenant:branding');
  assert.deepEqual([own.status, others.status, branding.status], ['SUBSCRIBED', 'SUBSCRIBED', 'SUBSCRIBED']);

  const sent = await server.control('POST', 'broadcast', { topic: `user:${user.userId}`, event: 'force_logout', payload: { reason: 'disabled' } });
  assert.deepEqual(sent.body, { delivered: 1 });
  await server.control('POST', 'broadcast', { topic: 'tenant:branding', event: 'branding_changed', payload: {} });
  await until(() => own.received.length > 0 && branding.received.length > 0);
  assert.deepEqual(own.received, [{ type: 'broadcast', event: 'force_logout', payload: { reason: 'disabled' } }]);
  assert.deepEqual(branding.received, [{ type: 'broadcast', event: 'branding_changed', payload: {} }]);
  assert.deepEqual(others.received, []);
  assert.equal((await server.control('POST', 'broadcast', { topic: '', event: 'x' })).status, 400);
  await Promise.all([user.client.removeAllChannels(), otherUser.client.removeAllChannels()]);
});

test('an insert into notifications reaches a subscribed administrator and not a plain user', async () => {
  const inbox = await join(admin.client, 'admin:notifications', { changes: true });
  assert.equal(inbox.status, 'SUBSCRIBED');
  const refused = await join(user.client, 'admin:notifications', { changes: true });
  assert.match(refused.status, /^CHANNEL_ERROR: Unauthorized/);

  // Rows rolled back never arrive; committed ones arrive as the administrator reads them.
  await server.db.transaction(async (client) => {
    await client.query(`insert into public.notifications (type, title) values ('upload', 'rolled back')`);
    return { ok: false, error: null };
  });
  const { rows } = await server.db.query<{ id: string }>(
    `insert into public.notifications (type, title, body) values ('upload', 'New upload', 'report.pdf') returning id`);
  await until(() => inbox.received.length > 0);
  await sleep(100);
  assert.equal(inbox.received.length, 1);
  assert.deepEqual((({ id, type, title, body, read_at }) => ({ id, type, title, body, read_at }))(inbox.received[0] as Record<string, unknown>),
    { id: Number(rows[0].id), type: 'upload', title: 'New upload', body: 'report.pdf', read_at: null });
  assert.deepEqual(refused.received, []);
  await admin.client.removeAllChannels();
});

test('the socket answers heartbeats in 2.0.0 array frames and refuses callers without the project key', async () => {
  const socket = new WebSocket(`${server.backendUrl.replace('https', 'wss')}/realtime/v1/websocket?apikey=${server.keys.publishableKey}&vsn=2.0.0`);
  await new Promise((resolve, reject) => {
    socket.onopen = resolve;
    socket.onerror = reject;
  });
  const reply = new Promise<unknown>((resolve) => {
    socket.onmessage = (message) => resolve(JSON.parse(String(message.data)));
  });
  socket.send(JSON.stringify([null, '7', 'phoenix', 'heartbeat', {}]));
  assert.deepEqual(await reply, [null, '7', 'phoenix', 'phx_reply', { status: 'ok', response: {} }]);
  socket.close();

  const keyless = new WebSocket(`${server.backendUrl.replace('https', 'wss')}/realtime/v1/websocket?vsn=2.0.0`);
  await new Promise<void>((resolve) => {
    keyless.onerror = () => resolve();
    keyless.onopen = () => assert.fail('a socket without the project key was opened');
  });
});
