import { randomBytes } from 'node:crypto';
import { isObject } from '../http/body.js';
import { SELF_HOSTED_HOST } from '../hosts.js';
import { err, ok, type Result } from '../result.js';
import type { Faults } from './faults.js';
import { HostedProject } from './hosted-project.js';
import type { RequestLog } from './request-log.js';
import { runSql, type SqlError } from './sql-endpoint.js';

// A company's self-hosted stack behind its API gateway: an empty project database, the bundle's functions in
// the stack's functions folder (or none, when a test wants them missing), and the legacy keys the stack's
// gateway knows. Made on first use, and made anew by the control API.
const SELF_HOSTED_URL = `https://${SELF_HOSTED_HOST}`;

export interface GatewayAnswer {
  status: number;
  body: unknown;
}

export class SelfHostedStack {
  private current: Promise<Result<HostedProject>> | null = null;

  constructor(private readonly options: { socketDir: string; bundleDir: string; runDir: string; faults: Faults; requestLog: RequestLog }) {}

  stack(): Promise<Result<HostedProject>> {
    this.current ??= this.make(true);
    return this.current;
  }

  async reset(fields: unknown): Promise<Result<Record<string, unknown>>> {
    const given = isObject(fields) ? fields : {};
    await this.stop();
    this.current = this.make(given.functions !== false);
    const stack = await this.current;
    if (!stack.ok) return stack;
    if (given.authConfig !== undefined) {
      const patched = stack.value.authConfig.patch(given.authConfig);
      if (!patched.ok) return err(patched.error);
    }
    return ok(this.describe(stack.value));
  }

  describe(stack: HostedProject): Record<string, unknown> {
    return { serverUrl: SELF_HOSTED_URL, serviceKey: stack.keys.serviceRoleKey, anonKey: stack.keys.anonKey };
  }

  // The gateway's SQL path: only the service key's consumer may use it, then the SQL runs as the stack's
  // metadata service runs it.
  async query(apikey: string, body: unknown): Promise<GatewayAnswer> {
    const stack = await this.stack();
    if (!stack.ok) return { status: 500, body: { message: stack.error } };
    const keys = stack.value.keys;
    if (apikey === '') return { status: 401, body: { message: 'No API key found in request' } };
    if (apikey === keys.anonKey) return { status: 403, body: { message: 'You cannot consume this service' } };
    if (apikey !== keys.serviceRoleKey) return { status: 401, body: { message: 'Invalid authentication credentials' } };
    if (!isObject(body) || typeof body.query !== 'string' || body.query === '') return { status: 400, body: { error: 'query not found' } };
    const result = await runSql(stack.value.db, body.query);
    return result.ok ? { status: 200, body: result.value } : { status: 400, body: gatewayError(result.error) };
  }

  async stop(): Promise<void> {
    const stack = await this.current;
    this.current = null;
    if (stack?.ok) await stack.value.stop();
  }

  private make(withFunctions: boolean): Promise<Result<HostedProject>> {
    return HostedProject.start({
      ...this.options, database: `s_${randomBytes(6).toString('hex')}`, publicUrl: SELF_HOSTED_URL,
      functions: withFunctions ? 'bundle' : 'none',
    });
  }
}

const gatewayError = (error: SqlError) => ({ ...error.fields, message: error.message, formattedError: error.formattedError });
