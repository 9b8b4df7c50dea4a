import type pg from 'pg';
import { quoteIdentifier } from '../platform/database.js';
import { restError, type RestError } from '../http/errors.js';
import { err, ok, type Result } from '../result.js';
import type { Condition, OrderItem, SelectItem } from './rest-query.js';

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
    retset: boolean; void: boolean }>(
    `select p.proargnames as names, array(select format_type(t, null) from unnest(p.proargtypes) t) as types,
            p.proargmodes as modes, p.pronargdefaults as defaults, p.proretset as retset,
            p.prorettype = 'void'::regtype as void
       from pg_catalog.pg_proc p join pg_catalog.pg_namespace n on n.oid = p.pronamespace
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
        returnsSet: row.retset, returnsVoid: row.void,
      });
    }
  }
  return err(restError(404, 'PGRST202',
    `Could not find the function public.${name}(${given.join(', ')}) in the schema cache`));
}

const unknownColumn = (relation: Relation, column: string) =>
  restError(400, '42703', `column ${relation.name}.${column} does not exist`);

function column(relation: Relation, name: string): Result<string, RestError> {
  return relation.columns.has(name) ? ok(`${ALIAS}.${quoteIdentifier(name)}`) : err(unknownColumn(relation, name));
}

export function selectList(relation: Relation, select: SelectItem[] | null): Result<string, RestError> {
  if (select === null) return ok(`${ALIAS}.*`);
  const parts: string[] = [];
  for (const item of select) {
    const ref = column(relation, item.column);
    if (!ref.ok) return ref;
    parts.push(`${ref.value} as ${quoteIdentifier(item.alias)}`);
  }
  return ok(parts.join(', '));
}

const COMPARISONS = { eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=' } as const;

function conditionSql(relation: Relation, condition: Condition, params: Params): Result<string, RestError> {
  let sql: string;
  if (condition.kind === 'filter') {
    const ref = column(relation, condition.column);
    if (!ref.ok) return ref;
    const { operator, value } = condition;
    if (operator === 'in') sql = `${ref.value} = any(${params.add(value)})`;
    else if (operator === 'is') sql = `${ref.value} is ${value === 'null' ? 'null' : value === 'true' ? 'true' : value === 'false' ? 'false' : 'unknown'}`;
    else if (operator === 'like' || operator === 'ilike') sql = `${ref.value}::text ${operator} ${params.add(value)}`;
    else sql = `${ref.value} ${COMPARISONS[operator]} ${params.add(value)}`;
  } else {
    const parts: string[] = [];
    for (const inner of condition.conditions) {
      const part = conditionSql(relation, inner, params);
      if (!part.ok) return part;
      parts.push(part.value);
    }
    sql = parts.length === 0 ? 'true' : `(${parts.join(condition.kind === 'and' ? ' and ' : ' or ')})`;
  }
  return ok(condition.negated ? `not (${sql})` : sql);
}

export function whereClause(relation: Relation, where: Condition[], params: Params): Result<string, RestError> {
  const parts: string[] = [];
  for (const condition of where) {
    const part = conditionSql(relation, condition, params);
    if (!part.ok) return part;
    parts.push(part.value);
  }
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
