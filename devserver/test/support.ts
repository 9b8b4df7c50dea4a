import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import { createHash, createHmac, generateKeyPairSync, randomBytes, sign, type KeyObject } from 'node:crypto';
import { after } from 'node:test';
import { DEFAULT_BUNDLE_DIR } from '../src/bundle/manifest.js';
import { loadCertificates } from '../src/platform/certificates.js';
import { startServer, type RunningServer } from '../src/server.js';
import { currentStep, totpCode } from '../src/services/totp.js';

// One project on the run's cluster for the calling suite, stopped when the suite ends.
export interface TestServer extends RunningServer {
  control(method: string, path: string, body?: unknown): Promise<{ status: number; body: any }>;
  fn(name: string, body?: unknown, init?: { method?: string; headers?: Record<string, string> }): Promise<{ status: number; body: any }>;
  client(): SupabaseClient;
}

export async function startTestServer(options: { control?: boolean } = {}): Promise<TestServer> {
  const socketDir = process.env.DEVSERVER_PG_SOCKET;
  const tlsDir = process.env.DEVSERVER_TLS_DIR;
  if (!socketDir || !tlsDir) throw new Error('run the suites through `npm test`, which starts the cluster');
  const certificates = await loadCertificates(tlsDir);
  if (!certificates.ok) throw new Error(certificates.error);
  const started = await startServer({
    socketDir, database: `t_${randomBytes(6).toString('hex')}`, bundleDir: DEFAULT_BUNDLE_DIR,
    certificates: certificates.value, port: 0, control: options.control ?? true, runDir: tlsDir,
  });
  if (!started.ok) throw new Error(started.error);
  const server = started.value;
  after(() => server.stop());
  const request = async (method: string, url: string, headers: Record<string, string>, body?: unknown) => {
    const response = await fetch(url, {
      method, headers: { 'content-type': 'application/json', ...headers },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    return { status: response.status, body: text === '' ? null : JSON.parse(text) };
  };
  return {
    ...server,
    control: (method, path, body) => request(method, `${server.backendUrl}/_devserver/${path}`, {}, body),
    fn: (name, body, init = {}) => request(init.method ?? 'POST', `${server.backendUrl}/functions/v1/${name}`,
      { apikey: server.keys.publishableKey, ...init.headers }, body),
    client: () => createClient(server.backendUrl, server.keys.publishableKey, {
      auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    }),
  };
}

// A PC's device key, and the two messages it signs, as the host and page make them.
export class TestDevice {
  private readonly privateKey: KeyObject;
  readonly publicKey: string;
  readonly deviceId: string;

  constructor() {
    const pair = generateKeyPairSync('ed25519');
    this.privateKey = pair.privateKey;
    this.publicKey = pair.publicKey.export({ format: 'jwk' }).x as string;
    this.deviceId = createHash('sha256').update(Buffer.from(this.publicKey, 'base64url')).digest('hex').slice(0, 32);
  }

  sign(message: string): string {
    return sign(null, Buffer.from(message), this.privateKey).toString('base64url');
  }

  registration(secret: string, overrides: Record<string, unknown> = {}) {
    const ts = Math.floor(Date.now() / 1000);
    const record: Record<string, unknown> = {
      deviceId: this.deviceId, devicePublicKey: this.publicKey, deviceName: 'Test PC', appVersion: '1.1.0',
      osVersion: 'Debian GNU/Linux 12', ts, nonce: randomBytes(16).toString('base64url'),
      proof: createHmac('sha256', Buffer.from(secret, 'base64url')).update(`${this.deviceId}|${ts}`).digest('base64url'),
      ...overrides,
    };
    const message = ['CVA-DEVREG-1', record.deviceId, record.devicePublicKey, record.ts, record.nonce, record.proof].join('\n');
    return { ...record, signature: overrides.signature ?? this.sign(message) };
  }

  signIn(username: string, password: string, overrides: Record<string, unknown> = {}) {
    const request: Record<string, unknown> = {
      username, password, deviceId: this.deviceId, ts: Math.floor(Date.now() / 1000),
      nonce: randomBytes(16).toString('base64url'), deviceName: 'Test PC', appVersion: '1.1.0', osVersion: 'Debian GNU/Linux 12',
      ...overrides,
    };
    const message = ['CVA-LOGIN-1', String(request.username).trim().toLowerCase(), request.deviceId, request.ts, request.nonce].join('\n');
    return { ...request, signature: overrides.signature ?? this.sign(message) };
  }
}

export const PASSWORD = 'correct horse 42';

// A user and a registered PC, signed in through the sign-in function; the client holds the session as the
// page's client does.
export async function signedInUser(server: TestServer, username: string, fields: Record<string, unknown> = {}) {
  const created = await server.control('POST', 'users', { username, displayName: username, password: PASSWORD, ...fields });
  if (created.status !== 200) throw new Error(`user not created: ${JSON.stringify(created.body)}`);
  const device = new TestDevice();
  await server.control('POST', 'devices', { publicKey: device.publicKey, adminAllowed: true });
  const answer = await server.fn('sign-in', device.signIn(username, PASSWORD));
  if (answer.status !== 200) throw new Error(`sign-in failed: ${JSON.stringify(answer.body)}`);
  const client = server.client();
  const { error } = await client.auth.setSession(answer.body.session);
  if (error) throw error;
  return { client, userId: created.body.userId as string, device, answer: answer.body };
}

// Enrols and verifies a TOTP factor on the client's session (which becomes aal2). Each later `raise` proves the
// factor again on another session, with the code of a later step, as a code works only once.
export async function enrolTotp(client: SupabaseClient) {
  const enrolled = await client.auth.mfa.enroll({ factorType: 'totp', friendlyName: 'phone' });
  if (enrolled.error) throw enrolled.error;
  const { id: factorId, totp: { secret } } = enrolled.data;
  // The current step, never an earlier one: a step that ends before the server checks it is still allowed as
  // the one before, where a code of the step before would have become two steps old.
  let step = currentStep();
  const raise = async (session: SupabaseClient) => {
    step = Math.max(step, currentStep());
    const verified = await session.auth.mfa.challengeAndVerify({ factorId, code: totpCode(secret, step++) });
    if (verified.error) throw verified.error;
    return verified.data;
  };
  await raise(client);
  return { factorId, raise };
}

// A second session of the same user on the same PC, through the sign-in function.
export async function secondSession(server: TestServer, username: string, device: TestDevice) {
  const answer = await server.fn('sign-in', device.signIn(username, PASSWORD));
  if (answer.status !== 200) throw new Error(`sign-in failed: ${JSON.stringify(answer.body)}`);
  const client = server.client();
  const { error } = await client.auth.setSession(answer.body.session);
  if (error) throw error;
  return client;
}
