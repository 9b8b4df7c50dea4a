import type pg from 'pg';
import { quoteIdentifier } from '../platform/database.js';
import { restError, type RestError } from '../http/errors.js';
import { err, ok, type Result } from '../result.js';
import type { Condition, OrderItem } from './rest-query.js';

// SQL for the parsed grammar. Names reach SQL only after the catalogue confirmed them, quoted; values only as
// bound parameters.

export interface Relation {
  sql: string;
  name: string;
  columns: Set<string>;
}

export interface Procedure {
  sql: string;
  name: string;
  args: { name: string; type: string }[];
  returnsSet: boolean;
  returnsVoid: boolean;
  // The columns of the rows it returns (a table type or out parameters); empty for plain values.
  resultColumns: string[];
}

export class Params {
  readonly values: unknown[] = [];

  add(value: unknown): string {
    this.values.push(value);
    return `$${this.values.length}`;
  }
}

export const ALIAS = '_t';

export async function findRelation(client: pg.ClientBase, name: string): Promise<Result<Relation, RestError>> {
  const rows = (await client.query<{ attname: string }>(
    `select a.attname from pg_catalog.pg_class c
       join pg_catalog.pg_namespace n on n.oid = c.relnamespace
       join pg_catalog.pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
      where n.nspname = 'public' and c.relname = $1 and c.relkind in ('r', 'v', 'm', 'p', 'f')`, [name])).rows;
  if (rows.length === 0) {
    return err(restError(404, 'PGRST205', `Could not find the table 'public.${name}' in the schema cache`));
  }
  return ok({ sql: `public.${quoteIdentifier(name)}`, name, columns: new Set(rows.map((r) => r.attname)) });
}

// The overload of a public function that takes exactly the given argument names (and its defaults).
export async function findProcedure(client: pg.ClientBase, name: string, given: string[]): Promise<Result<Procedure, RestError>> {
  const rows = (await client.query<{ names: string[] | null; types: string[]; modes: string[] | null; defaults: number;
    retset: boolean; void: boolean; columns: string[] }>(
    `select p.proargnames as names, array(select format_type(t, null) from unnest(p.proargtypes) t) as types,
            p.proargmodes as modes, p.pronargdefaults as defaults, p.proretset as retset,
            p.prorettype = 'void'::regtype as void,
            case when t.typtype = 'c' then
                   array(select a.attname from pg_catalog.pg_attribute a
                          where a.attrelid = t.typrelid and a.attnum > 0 and not a.attisdropped order by a.attnum)
                 when p.prorettype = 'record'::regtype then
                   array(select a.name from unnest(p.proargnames, p.proargmodes) a(name, mode) where a.mode in ('o', 'b', 't'))
                 else array[]::name[] end::text[] as columns
       from pg_catalog.pg_proc p join pg_catalog.pg_namespace n on n.oid = p.pronamespace
       join pg_catalog.pg_type t on t.oid = p.prorettype
      where n.nspname = 'public' and p.proname = $1 and p.prokind = 'f'`, [name])).rows;
  for (const row of rows) {
    const inputNames = (row.names ?? []).filter((_, i) => !row.modes || row.modes[i] === 'i' || row.modes[i] === 'b');
    if (inputNames.length !== row.types.length) continue;
    const required = row.types.length - row.defaults;
    const known = given.every((g) => inputNames.includes(g));
    const complete = inputNames.slice(0, required).every((n) => given.includes(n));
    if (known && complete) {
      return ok({
        sql: `public.${quoteIdentifier(name)}`, name,
        args: inputNames.map((n, i) => ({ name: n, type: row.types[i] })),
        returnsSet: row.retset, returnsVoid: row.void, resultColumns: row.columns,
      });
    }
  }
  return err(restError(404, 'PGRST202',
    `Could not find the function public.${name}(${given.join(', ')}) in the schema cache`));
}

// Every input argument name of the public functions of this name.
export async function procedureArgumentNames(client: pg.ClientBase, name: string): Promise<Set<string>> {
  const rows = (await client.query<{ name: string }>(
    `select distinct a.name from pg_catalog.pg_proc p join pg_catalog.pg_namespace n on n.oid = p.pronamespace,
            unnest(p.proargnames, coalesce(p.proargmodes,
              array_fill('i'::"char", array[cardinality(coalesce(p.proargnames, '{}'))]))) a(name, mode)
      where n.nspname = 'public' and p.proname = $1 and a.mode in ('i', 'b')`, [name])).rows;
  return new Set(rows.map((r) => r.name));
}

export async function primaryKey(client: pg.ClientBase, relation: Relation): Promise<string[]> {
  return (await client.query<{ attname: string }>(
    `select a.attname from pg_catalog.pg_index i
       join pg_catalog.pg_attribute a on a.attrelid = i.indrelid and a.attnum = any(i.indkey)
      where i.indrelid = $1::regclass and i.indisprimary order by array_position(i.indkey, a.attnum)`, [relation.sql])).rows
    .map((r) => r.attname);
}

const unknownColumn = (relation: Relation, column: string) =>
  restError(400, '42703', `column ${relation.name}.${column} does not exist`);

export function column(relation: Relation, name: string, alias = ALIAS): Result<string, RestError> {
  return relation.columns.has(name) ? ok(`${alias}.${quoteIdentifier(name)}`) : err(unknownColumn(relation, name));
}

const COMPARISONS = { eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=', cs: '@>', cd: '<@', ov: '&&' } as const;
const TEXT_SEARCH = { fts: 'to_tsquery', plfts: 'plainto_tsquery', phfts: 'phraseto_tsquery', wfts: 'websearch_to_tsquery' } as const;

// Values are bound untyped, so the database reads each as the type of the column it meets, as the platform
// does: "{a,b}" becomes an array for an array column, and `like` on a number is the database's own error.
function filterSql(ref: string, condition: Extract<Condition, { kind: 'filter' }>, params: Params): string {
  const { operator, value } = condition;
  switch (operator) {
    case 'in': return `${ref} = any(${params.add(value)})`;
    case 'is': return `${ref} is ${value === 'null' ? 'null' : value === 'true' ? 'true' : value === 'false' ? 'false' : 'unknown'}`;
    case 'isdistinct': return `${ref} is distinct from ${params.add(value)}`;
    case 'like': case 'ilike': return `${ref} ${operator} ${params.add(value)}`;
    case 'fts': case 'plfts': case 'phfts': case 'wfts': {
      const config = condition.config === null ? '' : `${params.add(condition.config)}::regconfig, `;
      return `${ref} @@ ${TEXT_SEARCH[operator]}(${config}${params.add(value)})`;
    }
    default: return `${ref} ${COMPARISONS[operator]} ${params.add(value)}`;
  }
}

function conditionSql(relation: Relation, condition: Condition, params: Params, alias: string): Result<string, RestError> {
  let sql: string;
  if (condition.kind === 'filter') {
    const ref = column(relation, condition.column, alias);
    if (!ref.ok) return ref;
    sql = filterSql(ref.value, condition, params);
  } else {
    const parts: string[] = [];
    for (const inner of condition.conditions) {
      const part = conditionSql(relation, inner, params, alias);
      if (!part.ok) return part;
      parts.push(part.value);
    }
    sql = parts.length === 0 ? 'true' : `(${parts.join(condition.kind === 'and' ? ' and ' : ' or ')})`;
  }
  return ok(condition.negated ? `not (${sql})` : sql);
}

// The conditions joined by "and", or null when there are none.
export function conditionsSql(relation: Relation, where: Condition[], params: Params, alias = ALIAS): Result<string | null, RestError> {
  const parts: string[] = [];
  for (const condition of where) {
    const part = conditionSql(relation, condition, params, alias);
    if (!part.ok) return part;
    parts.push(part.value);
  }
  return ok(parts.length === 0 ? null : parts.join(' and '));
}

export function whereClause(relation: Relation, where: Condition[], params: Params, extra: string[] = []): Result<string, RestError> {
  const joined = conditionsSql(relation, where, params);
  if (!joined.ok) return joined;
  const parts = [...(joined.value === null ? [] : [joined.value]), ...extra];
  return ok(parts.length === 0 ? '' : ` where ${parts.join(' and ')}`);
}

export function orderClause(relation: Relation, order: OrderItem[]): Result<string, RestError> {
  const parts: string[] = [];
  for (const item of order) {
    const ref = column(relation, item.column);
    if (!ref.ok) return ref;
    const nulls = item.nulls ? ` nulls ${item.nulls}` : '';
    parts.push(`${ref.value} ${item.descending ? 'desc' : 'asc'}${nulls}`);
  }
  return ok(parts.length === 0 ? '' : ` order by ${parts.join(', ')}`);
}

// Columns named by a write body, each confirmed against the table.
export function bodyColumns(relation: Relation, rows: Record<string, unknown>[]): Result<string[], RestError> {
  const names = [...new Set(rows.flatMap((row) => Object.keys(row)))];
  const unknown = names.find((n) => !relation.columns.has(n));
  if (unknown !== undefined) return err(restError(400, 'PGRST204', `Could not find the '${unknown}' column of '${relation.name}' in the schema cache`));
  return ok(names);
}
