import { randomInt } from 'node:crypto';
import type pg from 'pg';
import { quoteIdentifier, type ApiRole, type Database } from '../platform/database.js';
import { ok } from '../result.js';
import type { Claims, TokenSigner } from './tokens.js';

// Realtime's channels: private joins decided by row security on realtime.messages, broadcasts to a topic, and
// inserts into the tables of the publication "supabase_realtime", each read by every subscriber under their
// own row security.

export interface Member {
  role: ApiRole;
  claims: Claims;
}

export interface ChangeFilter {
  id: number;
  event: string;
  schema: string;
  table: string;
}

// One joined channel of one socket; `send` takes the frame's topic, event and payload.
export interface Subscription {
  topic: string;
  member: Member;
  changes: ChangeFilter[];
  send(event: string, payload: unknown): void;
  // Ends the channel from the server's side with a reason.
  close(reason: string): void;
}

interface Change {
  schema: string;
  table: string;
  type: string;
  key: Record<string, unknown>;
  commit_timestamp: string;
}

const CHANGE_EVENTS = new Set(['INSERT', 'UPDATE', 'DELETE', '*']);

export class RealtimeService {
  private readonly subscriptions = new Set<Subscription>();
  private listener: pg.PoolClient | null = null;
  // Changes go out one after another, in the order their transactions committed.
  private delivering: Promise<void> = Promise.resolve();

  constructor(private readonly db: Database, private readonly signer: TokenSigner) {}

  async start(): Promise<void> {
    this.listener = await this.db.pool.connect();
    this.listener.on('notification', (message) => {
      if (message.channel !== 'realtime_changes' || !message.payload) return;
      const change = JSON.parse(message.payload) as Change;
      this.delivering = this.delivering.then(() => this.deliverChange(change))
        .catch((error) => console.error('realtime change not delivered:', error));
    });
    await this.listener.query('listen realtime_changes');
  }

  async close(): Promise<void> {
    for (const subscription of this.subscriptions) subscription.close('the server is stopping');
    this.subscriptions.clear();
    if (this.listener) {
      await this.listener.query('unlisten *').catch(() => undefined);
      this.listener.release();
      this.listener = null;
    }
  }

  // The caller behind an access token (or the anonymous role of the API key without one), else null.
  member(accessToken: string | null): Member | null {
    if (accessToken === null) return { role: 'anon', claims: { role: 'anon' } };
    const claims = this.signer.verify(accessToken);
    return claims && claims.role === 'authenticated' ? { role: 'authenticated', claims } : null;
  }

  // Whether row security lets the member read messages of the topic: a probe message is written past row
  // security, then looked for as the member, and the whole transaction is rolled back.
  async mayJoin(member: Member, topic: string): Promise<boolean> {
    const client = await this.db.pool.connect();
    try {
      await client.query('begin');
      const { rows } = await client.query<{ id: string }>(
        `insert into realtime.messages (topic, extension, private) values ($1, 'broadcast', true) returning id`, [topic]);
      await client.query(`set local role ${member.role}`);
      await client.query("select set_config('request.jwt.claims', $1, true), set_config('realtime.topic', $2, true)",
        [JSON.stringify(member.claims), topic]);
      const seen = await client.query('select 1 from realtime.messages where id = $1', [rows[0].id]);
      return (seen.rowCount ?? 0) > 0;
    } finally {
      await client.query('rollback').catch(() => undefined);
      client.release();
    }
  }

  // The change filters of a join, each given its id, or a reason to refuse the join.
  changeFilters(requested: unknown): ChangeFilter[] | string {
    if (requested === undefined) return [];
    if (!Array.isArray(requested)) return 'postgres_changes must be a list';
    const filters: ChangeFilter[] = [];
    for (const entry of requested) {
      const { event, schema, table, filter } = (entry ?? {}) as Record<string, unknown>;
      if (typeof event !== 'string' || !CHANGE_EVENTS.has(event) || typeof schema !== 'string' || typeof table !== 'string') {
        return 'each postgres_changes entry needs an event, a schema and a table';
      }
      if (filter !== undefined && filter !== null && filter !== '') return 'row filters are not offered by this server';
      filters.push({ id: randomInt(1, 2 ** 31), event, schema, table });
    }
    return filters;
  }

  add(subscription: Subscription): void {
    this.subscriptions.add(subscription);
  }

  remove(subscription: Subscription): void {
    this.subscriptions.delete(subscription);
  }

  // Sends a broadcast to every member of the topic; members whose token has expired are closed instead.
  broadcast(topic: string, event: string, payload: unknown): number {
    let delivered = 0;
    for (const subscription of this.current()) {
      if (subscription.topic !== topic) continue;
      subscription.send('broadcast', { type: 'broadcast', event, payload });
      delivered += 1;
    }
    return delivered;
  }

  private current(): Subscription[] {
    const now = Math.floor(Date.now() / 1000);
    const live: Subscription[] = [];
    for (const subscription of this.subscriptions) {
      const exp = subscription.member.claims.exp;
      if (typeof exp === 'number' && exp <= now) {
        subscription.close('Token has expired');
        this.subscriptions.delete(subscription);
      } else {
        live.push(subscription);
      }
    }
    return live;
  }

  private async deliverChange(change: Change): Promise<void> {
    const targets = this.current().flatMap((subscription) => {
      const ids = subscription.changes
        .filter((f) => f.schema === change.schema && f.table === change.table && (f.event === '*' || f.event === change.type))
        .map((f) => f.id);
      return ids.length > 0 ? [{ subscription, ids }] : [];
    });
    if (targets.length === 0) return;
    const columns = await this.columns(change.schema, change.table);
    const keyColumns = Object.keys(change.key);
    const table = `${quoteIdentifier(change.schema)}.${quoteIdentifier(change.table)}`;
    const match = keyColumns.map((c) => `t.${quoteIdentifier(c)} = k.${quoteIdentifier(c)}`).join(' and ');
    const sql = `select to_jsonb(t) as record from ${table} t, jsonb_populate_record(null::${table}, $1) k where ${match}`;
    for (const { subscription, ids } of targets) {
      const read = await this.db.transaction(async (client) => ok((await client.query<{ record: object }>(sql, [change.key])).rows),
        { as: subscription.member });
      if (!read.ok || read.value.length === 0) continue;
      subscription.send('postgres_changes', {
        ids,
        data: {
          schema: change.schema, table: change.table, commit_timestamp: change.commit_timestamp, type: change.type,
          columns, record: read.value[0].record, errors: null,
        },
      });
    }
  }

  private async columns(schema: string, table: string) {
    const { rows } = await this.db.query<{ name: string; type: string }>(
      `select a.attname as name, t.typname as type from pg_attribute a join pg_type t on t.oid = a.atttypid
       join pg_class c on c.oid = a.attrelid join pg_namespace n on n.oid = c.relnamespace
       where n.nspname = $1 and c.relname = $2 and a.attnum > 0 and not a.attisdropped order by a.attnum`, [schema, table]);
    return rows;
  }
}
