import { test } from 'node:test';
import assert from 'node:assert/strict';
import { seedDemoCompany } from '../src/demo.js';
import { currentStep, totpCode } from '../src/services/totp.js';
import { startTestServer, TestDevice } from './support.js';

const server = await startTestServer();

test('the demo company takes a PC with its code, signs its user in with the password and the authenticator, and answers', async () => {
  const seeded = await seedDemoCompany(server.controlService);
  assert.ok(seeded.ok, seeded.ok ? '' : seeded.error);
  const demo = seeded.value;
  const code = JSON.parse(Buffer.from(demo.connectionCode.slice('CVAC1-'.length), 'base64url').toString('utf8'));
  assert.deepEqual([code.backendUrl, code.publishableKey], [server.backendUrl, server.keys.publishableKey]);
  assert.equal(new URL(demo.totpUri).searchParams.get('secret'), demo.totpSecret);

  const device = new TestDevice();
  assert.equal((await server.fn('register-device', device.registration(code.secret))).status, 200);
  const signIn = await server.fn('sign-in', device.signIn(demo.username, demo.password));
  assert.equal(signIn.status, 200, JSON.stringify(signIn.body));
  assert.deepEqual([signIn.body.mfa, signIn.body.needsNotice], [{ enrolled: true, required: true }, false]);

  const client = server.client();
  assert.equal((await client.auth.setSession(signIn.body.session)).error, null);
  const factors = await client.auth.mfa.listFactors();
  const [factor] = factors.data!.totp;
  assert.equal(factor.status, 'verified');
  const verified = await client.auth.mfa.challengeAndVerify({ factorId: factor.id, code: totpCode(demo.totpSecret, currentStep()) });
  assert.equal(verified.error, null);

  const answer = await fetch(`${server.backendUrl}/functions/v1/ai-chat`, {
    method: 'POST',
    headers: {
      apikey: server.keys.publishableKey, 'content-type': 'application/json', accept: 'text/event-stream',
      authorization: `Bearer ${verified.data!.access_token}`,
    },
    body: JSON.stringify({ conversationId: 'c1', sessionId: 's1', prompt: 'What belongs in a deviation report?', history: [],
      documents: [], images: [], fileRequest: false }),
  });
  const events = (await answer.text()).split('\n').filter((line) => line.startsWith('event: ')).map((line) => line.slice(7));
  assert.equal(answer.status, 200);
  assert.deepEqual([events[0], events.includes('delta'), events.at(-1)], ['meta', true, 'end']);
});
