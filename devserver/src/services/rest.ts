import pg from 'pg';
import { quoteIdentifier, type Database } from '../platform/database.js';
import { restError, type RestError } from '../http/errors.js';
import { isObject } from '../http/body.js';
import { err, ok, type Result } from '../result.js';
import type { Caller } from './callers.js';
import { parseQuery, type RestQuery } from './rest-query.js';
import {
  ALIAS, Params, bodyColumns, findProcedure, findRelation, orderClause, selectList, whereClause, type Relation,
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
  body: unknown;
}

export interface RestAnswer {
  status: number;
  body: string | null;
  contentRange?: string;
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
    const params = new Params();
    const list = selectList(relation, query.select);
    if (!list.ok) return list;
    const where = whereClause(relation, query.where, params);
    if (!where.ok) return where;
    const order = orderClause(relation, query.order);
    if (!order.ok) return order;
    const limit = Math.min(query.limit ?? MAX_ROWS, MAX_ROWS);
    const rows = (await client.query<{ body: string; n: number }>(
      `select coalesce(json_agg(_r), '[]')::text as body, count(*)::int as n from (select ${list.value} from ${relation.sql} ${ALIAS}`
      + `${where.value}${order.value} limit ${params.add(limit)} offset ${params.add(query.offset)}) _r`, params.values)).rows[0];
    let total: number | null = null;
    if (/count=exact/.test(request.prefer)) {
      const countParams = new Params();
      const countWhere = whereClause(relation, query.where, countParams);
      if (!countWhere.ok) return countWhere;
      total = Number((await client.query<{ n: string }>(
        `select count(*) as n from ${relation.sql} ${ALIAS}${countWhere.value}`, countParams.values)).rows[0].n);
    }
    const range = rows.n === 0 ? '*' : `${query.offset}-${query.offset + rows.n - 1}`;
    const contentRange = `${range}/${total ?? '*'}`;
    const partial = total !== null && (query.offset > 0 || query.offset + rows.n < total);
    const shaped = shapeRows(rows.body, request.singleObject);
    if (!shaped.ok) return shaped;
    return ok({ status: partial ? 206 : 200, body: request.method === 'HEAD' ? null : shaped.value, contentRange });
  }

  private async insert(client: pg.PoolClient, relation: Relation, query: RestQuery, request: RestRequest): Promise<RestResult> {
    if (/resolution=/.test(request.prefer) || request.params.has('on_conflict')) {
      return err(restError(400, 'PGRST100', 'upserts are not supported by this server'));
    }
    const rows = Array.isArray(request.body) ? request.body : [request.body];
    if (rows.length === 0 || !rows.every(isObject)) return err(restError(400, 'PGRST102', 'The body must be an object or a list of objects'));
    const columns = bodyColumns(relation, rows as Record<string, unknown>[]);
    if (!columns.ok) return columns;
    if (columns.value.length === 0) return err(restError(400, 'PGRST102', 'The body names no column'));
    const params = new Params();
    const names = columns.value.map(quoteIdentifier).join(', ');
    const statement = `insert into ${relation.sql} (${names}) select ${names} from `
      + `json_populate_recordset(null::${relation.sql}, ${params.add(JSON.stringify(rows))}) returning *`;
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
    const list = selectList(relation, query.select);
    if (!list.ok) return list;
    const rows = (await client.query<{ body: string }>(
      `with _written as (${statement}) select coalesce(json_agg(_r), '[]')::text as body from (select ${list.value} from _written ${ALIAS}) _r`,
      params.values)).rows[0];
    if (!/return=representation/.test(request.prefer)) return ok({ status: status === 201 ? 201 : 204, body: null });
    const shaped = shapeRows(rows.body, request.singleObject);
    return shaped.ok ? ok({ status, body: shaped.value }) : shaped;
  }

  private async call(client: pg.PoolClient, name: string, request: RestRequest): Promise<RestResult> {
    if (request.method !== 'GET' && [...request.params.keys()].length > 0) {
      return err(restError(400, 'PGRST100', 'filters on the results of a procedure are not supported by this server'));
    }
    const args = request.method === 'GET' ? Object.fromEntries(request.params) : request.body;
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
    const sql = procedure.value.returnsSet
      ? `select coalesce(json_agg(_r), '[]')::text as body from ${callSql} _r`
      : `select to_json(${callSql})::text as body`;
    const body = (await client.query<{ body: string }>(sql, params.values)).rows[0].body;
    const shaped = procedure.value.returnsSet ? shapeRows(body, request.singleObject) : ok(body);
    return shaped.ok ? ok({ status: 200, body: shaped.value }) : shaped;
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
