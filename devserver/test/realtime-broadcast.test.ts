import { test } from 'node:test';
import assert from 'node:assert/strict';
import { signedInUser, startTestServer } from './support.js';

// Realtime's REST broadcast: the secret key sends to private channels; other callers and malformed bodies are refused.

const server = await startTestServer();

test('a broadcast sent with the secret key reaches the channel\'s members, and nobody else may send one', async () => {
  const user = await signedInUser(server, 'ravi');
  const heard: unknown[] = [];
  const channel = user.client.channel(`user:${user.userId}`, { config: { private: true } })
    .on('broadcast', { event: 'force_logout' }, (message) => heard.push(message.payload));
  assert.equal(await new Promise((resolve) => channel.subscribe((state) => state !== 'CLOSED' && resolve(state))), 'SUBSCRIBED');
  const send = async (key: string, body: unknown, token = key) => {
    const answer = await fetch(`${server.backendUrl}/realtime/v1/api/broadcast`, {
      method: 'POST', headers: { apikey: key, authorization: `Bearer ${token}`, 'content-type': 'application/json' }, body: JSON.stringify(body),
    });
    return answer.status;
  };
  const message = { messages: [{ topic: `user:${user.userId}`, event: 'force_logout', payload: { reason: 'Test' }, private: true }] };
  const userToken = (await user.client.auth.getSession()).data.session!.access_token;
  assert.equal(await send(server.keys.publishableKey, message), 403);
  assert.equal(await send(server.keys.publishableKey, message, userToken), 403);
  assert.equal(await send(server.keys.secretKey, { messages: [] }), 400);
  assert.equal(await send(server.keys.secretKey, { messages: [{ topic: 'user:x', event: '', payload: {} }] }), 400);
  assert.deepEqual(heard, []);
  assert.equal(await send(server.keys.secretKey, message), 202);
  for (let i = 0; i < 100 && heard.length === 0; i++) await new Promise((resolve) => setTimeout(resolve, 20));
  assert.deepEqual(heard, [{ reason: 'Test' }]);
  await user.client.removeChannel(channel);
});
