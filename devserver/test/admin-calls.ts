import assert from 'node:assert/strict';
import type { SupabaseClient } from '@supabase/supabase-js';
import type { TestServer } from './support.js';

// Calls of the administration functions as a signed-in client, and the checks the administration suites make
// of their answers.

export const errorCode = (answer: { body: any }) => answer.body?.error?.code;

export function adminCalls(server: TestServer, admin: SupabaseClient) {
  async function call(client: SupabaseClient, name: string, body: Record<string, unknown>) {
    const token = (await client.auth.getSession()).data.session?.access_token ?? 'none';
    return server.fn(name, body, { headers: { authorization: `Bearer ${token}` } });
  }
  const asAdmin = (name: string, body: Record<string, unknown>) => call(admin, name, body);

  async function expectOk(answer: Promise<{ status: number; body: any }>) {
    const { status, body } = await answer;
    assert.equal(status, 200, JSON.stringify(body));
    assert.equal(body.ok, true);
    return body;
  }

  /** Each case's request is refused with its status and code. */
  async function refusals(name: string, cases: [string, Record<string, unknown>, number, string][]) {
    for (const [what, body, status, code] of cases) {
      const answer = await asAdmin(name, body);
      assert.deepEqual([answer.status, errorCode(answer)], [status, code], what);
    }
  }
  return { call, asAdmin, expectOk, refusals };
}
