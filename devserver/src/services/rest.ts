import pg from 'pg';
import { quoteIdentifier, type Database } from '../platform/database.js';
import { restError, type RestError } from '../http/errors.js';
import { isObject } from '../http/body.js';
import { err, ok, type Result } from '../result.js';
import type { Caller } from './callers.js';
import { parseQuery, type RestQuery } from './rest-query.js';
import { EmbedBuilder } from './rest-embed.js';
import {
  ALIAS, Params, bodyColumns, column, findProcedure, findRelation, orderClause, procedureArgumentNames, primaryKey, whereClause,
  type Relation,
} from './rest-sql.js';

// Supabase projects answer at most this many rows per request unless their settings say otherwise.
export const MAX_ROWS = 1000;

export interface RestRequest {
  method: string;
  // A table, or "rpc/<function>".
  path: string;
  params: URLSearchParams;
  prefer: string;
  singleObject: boolean;
  csv: boolean;
  body: unknown;
}

export interface RestAnswer {
  status: number;
  body: string | null;
  contentRange?: string;
  csv?: boolean;
}

type RestResult = Result<RestAnswer, RestError>;

const NAME = /^[A-Za-z_][A-Za-z0-9_]{0,62}$/;

export class RestService {
  constructor(private readonly db: Database) {}

  async execute(caller: Caller, request: RestRequest): Promise<RestResult> {
    const rpc = /^rpc\/(.+)$/.exec(request.path);
    const name = rpc ? rpc[1] : request.path;
    if (!NAME.test(name)) return err(restError(404, 'PGRST125', `Invalid path specified in request URL: ${request.path}`));
    try {
      return await this.db.transaction((client) => (rpc ? this.call(client, name, request) : this.table(client, name, request)),
        { as: { role: caller.role, claims: caller.claims } });
    } catch (error) {
      return err(fromDatabaseError(error, caller));
    }
  }

  private async table(client: pg.PoolClient, name: string, request: RestRequest): Promise<RestResult> {
    const query = parseQuery(request.params);
    if (!query.ok) return query;
    const relation = await findRelation(client, name);
    if (!relation.ok) return relation;
    switch (request.method) {
      case 'GET':
      case 'HEAD':
        return this.read(client, relation.value, query.value, request);
      case 'POST':
        return this.insert(client, relation.value, query.value, request);
      case 'PATCH':
      case 'DELETE':
        return this.change(client, relation.value, query.value, request);
      default:
        return err(restError(405, 'PGRST117', `Unsupported HTTP method: ${request.method}`));
    }
  }

  private async read(client: pg.PoolClient, relation: Relation, query: RestQuery, request: RestRequest): Promise<RestResult> {
    return this.readFrom(client, relation, relation.sql, query, request, new Params());
  }

  // Reads rows of a table, or of a procedure's result, with the request's select list, filters, order and range.
  // One statement reads the source once: the filtered rows, their count when asked for, and the page of them.
  private async readFrom(client: pg.PoolClient, relation: Relation, source: string, query: RestQuery, request: RestRequest,
    params: Params): Promise<RestResult> {
    const list = await new EmbedBuilder(client, params).selectSql(relation, query.select, query.embeddedWhere);
    if (!list.ok) return list;
    const where = whereClause(relation, query.where, params, list.value.innerConditions);
    if (!where.ok) return where;
    const order = orderClause(relation, query.order);
    if (!order.ok) return order;
    const limit = Math.min(query.limit ?? MAX_ROWS, MAX_ROWS);
    const counted = /count=exact/.test(request.prefer);
    const shape = request.csv
      ? `(select coalesce(string_agg(k, ','), '') from json_object_keys((select row_to_json(_h) from _page _h limit 1)) k)`
        + ` || E'\\n' || coalesce(string_agg(substring(_r::text, 2, length(_r::text) - 2), E'\\n'), '')`
      : `coalesce(json_agg(_r), '[]')::text`;
    const rows = (await client.query<{ body: string; n: number; total: string | null }>(
      `with _source as (select ${ALIAS}.* from ${source} ${ALIAS}${where.value}),`
      + ` _page as (select ${list.value.list} from _source ${ALIAS}${order.value}`
      + ` limit ${params.add(limit)} offset ${params.add(query.offset)})`
      + ` select ${shape} as body, count(*)::int as n, ${counted ? '(select count(*) from _source)' : 'null'} as total`
      + ` from _page _r`, params.values)).rows[0];
    const total = rows.total === null ? null : Number(rows.total);
    if (total !== null && query.offset > total) {
      return err({ ...restError(416, 'PGRST103', 'Requested range not satisfiable',
        `An offset of ${query.offset} was requested, but there are only ${total} rows.`), headers: { 'content-range': `*/${total}` } });
    }
    const range = rows.n === 0 ? '*' : `${query.offset}-${query.offset + rows.n - 1}`;
    const contentRange = `${range}/${total ?? '*'}`;
    const partial = total !== null && (query.offset > 0 || query.offset + rows.n < total);
    const shaped = request.csv ? ok(rows.body) : shapeRows(rows.body, request.singleObject);
    if (!shaped.ok) return shaped;
    const body = request.method === 'HEAD' ? null : shaped.value;
    return ok({ status: partial ? 206 : 200, body, contentRange, csv: request.csv });
  }

  private async insert(client: pg.PoolClient, relation: Relation, query: RestQuery, request: RestRequest): Promise<RestResult> {
    const resolution = /resolution=(merge|ignore)-duplicates/.exec(request.prefer)?.[1] ?? null;
    const rows = Array.isArray(request.body) ? request.body : [request.body];
    if (rows.length === 0 || !rows.every(isObject)) return err(restError(400, 'PGRST102', 'The body must be an object or a list of objects'));
    const columns = bodyColumns(relation, rows as Record<string, unknown>[]);
    if (!columns.ok) return columns;
    if (columns.value.length === 0) return err(restError(400, 'PGRST102', 'The body names no column'));
    let conflict = '';
    if (resolution) {
      // An upsert: on a clash in the conflict columns (the primary key unless named) the row is merged or kept.
      const named = request.params.get('on_conflict');
      const target = named === null ? await primaryKey(client, relation) : named.split(',').map((c) => c.trim());
      for (const name of target) {
        const known = column(relation, name);
        if (!known.ok) return known;
      }
      // Columns without a unique index are the database's own 42P10.
      if (target.length === 0) return err(restError(400, '42P10', 'an upsert needs on_conflict or a primary key'));
      const updates = columns.value.filter((c) => !target.includes(c));
      conflict = ` on conflict (${target.map(quoteIdentifier).join(', ')}) `
        + (resolution === 'ignore' || updates.length === 0 ? 'do nothing'
          : `do update set ${updates.map((c) => `${quoteIdentifier(c)} = excluded.${quoteIdentifier(c)}`).join(', ')}`);
    }
    const params = new Params();
    const names = columns.value.map(quoteIdentifier).join(', ');
    const statement = `insert into ${relation.sql} (${names}) select ${names} from `
      + `json_populate_recordset(null::${relation.sql}, ${params.add(JSON.stringify(rows))})${conflict} returning *`;
    return this.written(client, relation, query, request, statement, params, 201);
  }

  private async change(client: pg.PoolClient, relation: Relation, query: RestQuery, request: RestRequest): Promise<RestResult> {
    // Like Supabase's safe-update guard: a change without a filter would touch every row it can see.
    if (query.where.length === 0) return err(restError(400, '21000', `${request.method === 'PATCH' ? 'UPDATE' : 'DELETE'} requires a WHERE clause`));
    const params = new Params();
    let statement: string;
    if (request.method === 'PATCH') {
      if (!isObject(request.body)) return err(restError(400, 'PGRST102', 'The body must be an object'));
      const columns = bodyColumns(relation, [request.body]);
      if (!columns.ok) return columns;
      if (columns.value.length === 0) return err(restError(400, 'PGRST102', 'The body names no column'));
      const assignments = columns.value.map((c) => `${quoteIdentifier(c)} = _body.${quoteIdentifier(c)}`).join(', ');
      const source = params.add(JSON.stringify(request.body));
      const where = whereClause(relation, query.where, params);
      if (!where.ok) return where;
      statement = `update ${relation.sql} ${ALIAS} set ${assignments} from json_populate_record(null::${relation.sql}, ${source}) _body`
        + `${where.value} returning ${ALIAS}.*`;
    } else {
      const where = whereClause(relation, query.where, params);
      if (!where.ok) return where;
      statement = `delete from ${relation.sql} ${ALIAS}${where.value} returning ${ALIAS}.*`;
    }
    return this.written(client, relation, query, request, statement, params, 200);
  }

  // Runs a write and answers its rows when the caller asked for them.
  private async written(client: pg.PoolClient, relation: Relation, query: RestQuery, request: RestRequest, statement: string,
    params: Params, status: number): Promise<RestResult> {
    const list = await new EmbedBuilder(client, params).selectSql(relation, query.select, []);
    if (!list.ok) return list;
    const rows = (await client.query<{ body: string }>(
      `with _written as (${statement}) select coalesce(json_agg(_r), '[]')::text as body from (select ${list.value.list} from _written ${ALIAS}) _r`,
      params.values)).rows[0];
    if (!/return=representation/.test(request.prefer)) return ok({ status: status === 201 ? 201 : 204, body: null });
    const shaped = shapeRows(rows.body, request.singleObject);
    return shaped.ok ? ok({ status, body: shaped.value }) : shaped;
  }

  // A procedure: its arguments come from the body, or from the query for GET and HEAD; a set or a row it returns
  // can be selected, filtered, ordered and ranged like a table.
  private async call(client: pg.PoolClient, name: string, request: RestRequest): Promise<RestResult> {
    const fromQuery = request.method === 'GET' || request.method === 'HEAD';
    const argumentNames = fromQuery ? await procedureArgumentNames(client, name) : new Set<string>();
    const queryParams = new URLSearchParams([...request.params].filter(([key]) => !argumentNames.has(key)));
    const args = fromQuery
      ? Object.fromEntries([...request.params].filter(([key]) => argumentNames.has(key)))
      : request.body;
    if (!isObject(args)) return err(restError(400, 'PGRST102', 'The arguments must be a JSON object'));
    const procedure = await findProcedure(client, name, Object.keys(args));
    if (!procedure.ok) return procedure;
    const params = new Params();
    const named = procedure.value.args.filter((a) => a.name in args).map((a) => {
      const value = args[a.name];
      // JSON arguments travel as JSON text; everything else as the driver writes it (lists become arrays).
      const bound = a.type === 'json' || a.type === 'jsonb' ? JSON.stringify(value) : value;
      return `${quoteIdentifier(a.name)} := ${params.add(bound)}`;
    }).join(', ');
    const callSql = `${procedure.value.sql}(${named})`;
    if (procedure.value.returnsVoid) {
      await client.query(`select ${callSql}`, params.values);
      return ok({ status: 204, body: null });
    }
    if (procedure.value.resultColumns.length > 0) {
      const query = parseQuery(queryParams);
      if (!query.ok) return query;
      const relation: Relation = { sql: callSql, name, columns: new Set(procedure.value.resultColumns) };
      const read = await this.readFrom(client, relation, callSql, query.value, request, params);
      if (!read.ok || procedure.value.returnsSet || request.csv || read.value.body === null) return read;
      // A function returning one row answers that row, not a list.
      const rows = JSON.parse(read.value.body) as unknown[];
      return ok({ ...read.value, body: rows.length === 0 ? 'null' : JSON.stringify(rows[0]) });
    }
    const sql = procedure.value.returnsSet
      ? `select coalesce(json_agg(_r), '[]')::text as body from ${callSql} _r`
      : `select to_json(${callSql})::text as body`;
    const body = (await client.query<{ body: string }>(sql, params.values)).rows[0].body;
    return ok({ status: 200, body: request.method === 'HEAD' ? null : body });
  }
}

// An array of rows, or with `.single()` its one row.
function shapeRows(body: string, singleObject: boolean): Result<string, RestError> {
  if (!singleObject) return ok(body);
  const rows = JSON.parse(body) as unknown[];
  if (rows.length !== 1) {
    return err(restError(406, 'PGRST116', 'Cannot coerce the result to a single JSON object', `The result contains ${rows.length} rows`));
  }
  return ok(JSON.stringify(rows[0]));
}

// PostgREST's mapping of SQL states to HTTP statuses. Anything that is not a database error is a fault of the
// stand-in itself and goes on as one.
function fromDatabaseError(error: unknown, caller: Caller): RestError {
  if (!(error instanceof pg.DatabaseError) || typeof error.code !== 'string') throw error;
  const code = error.code;
  const shaped = (status: number) => ({ status, code, message: error.message, details: error.detail ?? null, hint: error.hint ?? null });
  if (code === '42501') return shaped(caller.role === 'anon' ? 401 : 403);
  if (code === '23505' || code === '23503') return shaped(409);
  if (code === '42883') return shaped(404);
  if (/^PT\d{3}$/.test(code)) return shaped(Number(code.slice(2)));
  if (code === 'P0001') return shaped(400);
  if (/^(P0|XX|08|53|57|58|25|40|54|55|F0|HV|2D|38|39|3B)/.test(code)) return shaped(code.startsWith('08') || code.startsWith('53') ? 503 : 500);
  return shaped(400);
}
