import pg from 'pg';
import { readFile } from 'node:fs/promises';
import type { Result } from '../result.js';

export type ApiRole = 'anon' | 'authenticated' | 'service_role';

export interface TransactionOptions {
  as?: { role: ApiRole; claims: object };
  commitRefusals?: boolean;
}

// One project database: the stand-in's services connect as the cluster's superuser; API requests switch to
// their caller's role inside their own transaction.
export class Database {
  constructor(readonly pool: pg.Pool) {}

  static connect(socketDir: string, database: string): Database {
    const pool = new pg.Pool({ host: socketDir, user: 'postgres', database, max: 12 });
    // An idle connection that the server drops is replaced on the next request; it must not end the process.
    pool.on('error', (error) => console.error('database connection lost:', error.message));
    return new Database(pool);
  }

  query<R extends pg.QueryResultRow = pg.QueryResultRow>(text: string, params: unknown[] = []) {
    return this.pool.query<R>(text, params);
  }

  // Runs the work in one transaction, optionally as an API role with the request's JWT claims where auth.uid()
  // and auth.jwt() read them. It commits when the work answers success (or, with commitRefusals, always) and
  // rolls back otherwise, so a refused request leaves nothing behind.
  async transaction<T, E>(work: (client: pg.PoolClient) => Promise<Result<T, E>>, options: TransactionOptions = {}): Promise<Result<T, E>> {
    const client = await this.pool.connect();
    try {
      await client.query('begin');
      if (options.as) {
        await client.query(`set local role ${ROLE_IDENTIFIERS[options.as.role]}`);
        await client.query("select set_config('request.jwt.claims', $1, true)", [JSON.stringify(options.as.claims)]);
      }
      const result = await work(client);
      await client.query(result.ok || options.commitRefusals ? 'commit' : 'rollback');
      return result;
    } catch (error) {
      await client.query('rollback').catch(() => undefined);
      throw error;
    } finally {
      client.release();
    }
  }

  close(): Promise<void> {
    return this.pool.end();
  }
}

const ROLE_IDENTIFIERS: Record<ApiRole, string> = {
  anon: 'anon',
  authenticated: 'authenticated',
  service_role: 'service_role',
};

export const quoteIdentifier = (name: string) => `"${name.replace(/"/g, '""')}"`;

export async function runSqlFile(target: { query(text: string): Promise<unknown> }, url: URL): Promise<void> {
  await target.query(await readFile(url, 'utf8'));
}
