import type pg from 'pg';
import { quoteIdentifier } from '../platform/database.js';
import { restError, type RestError } from '../http/errors.js';
import { err, ok, type Result } from '../result.js';
import type { EmbeddedCondition, SelectItem } from './rest-query.js';
import { ALIAS, Params, column, conditionsSql, findRelation, type Relation } from './rest-sql.js';

// The select list with embedded tables: a table this one points to through a foreign key comes as one object
// (or null), a table that points to this one as an array. "!inner" keeps only rows that have a match.

interface ForeignKey { name: string; source: string; target: string; sourceColumns: string[]; targetColumns: string[] }

export interface SelectSql {
  list: string;
  // Conditions on the outer rows that "!inner" embeds add.
  innerConditions: string[];
}

async function foreignKeys(client: pg.ClientBase, a: string, b: string): Promise<ForeignKey[]> {
  return (await client.query<ForeignKey>(
    `select c.conname as name, s.relname as source, t.relname as target,
            array(select a.attname from unnest(c.conkey) with ordinality k(n, i)
                    join pg_attribute a on a.attrelid = c.conrelid and a.attnum = k.n order by k.i)::text[] as "sourceColumns",
            array(select a.attname from unnest(c.confkey) with ordinality k(n, i)
                    join pg_attribute a on a.attrelid = c.confrelid and a.attnum = k.n order by k.i)::text[] as "targetColumns"
       from pg_constraint c
       join pg_class s on s.oid = c.conrelid join pg_namespace sn on sn.oid = s.relnamespace
       join pg_class t on t.oid = c.confrelid join pg_namespace tn on tn.oid = t.relnamespace
      where c.contype = 'f' and sn.nspname = 'public' and tn.nspname = 'public'
        and ((s.relname = $1 and t.relname = $2) or (s.relname = $2 and t.relname = $1))`, [a, b])).rows;
}

const noRelationship = (from: string, to: string) =>
  restError(400, 'PGRST200', `Could not find a relationship between '${from}' and '${to}' in the schema cache`);

async function relationship(client: pg.ClientBase, from: string, to: string, hint: string | null): Promise<Result<ForeignKey, RestError>> {
  const keys = (await foreignKeys(client, from, to))
    .filter((k) => hint === null || k.name === hint || k.sourceColumns.includes(hint));
  if (keys.length === 1) return ok(keys[0]);
  if (keys.length === 0) return err(noRelationship(from, to));
  return err(restError(300, 'PGRST201', `Could not embed because more than one relationship was found for '${from}' and '${to}'`));
}

export class EmbedBuilder {
  private next = 0;

  constructor(private readonly client: pg.ClientBase, private readonly params: Params) {}

  async selectSql(relation: Relation, select: SelectItem[] | null, embedded: EmbeddedCondition[], alias = ALIAS): Promise<Result<SelectSql, RestError>> {
    if (select === null) return ok({ list: `${alias}.*`, innerConditions: [] });
    const parts: string[] = [];
    const innerConditions: string[] = [];
    for (const item of select) {
      if (item.kind === 'column') {
        if (item.column === '*') {
          parts.push(`${alias}.*`);
          continue;
        }
        const ref = column(relation, item.column, alias);
        if (!ref.ok) return ref;
        parts.push(`${ref.value} as ${quoteIdentifier(item.alias)}`);
        continue;
      }
      const embed = await this.embedSql(relation, item, embedded, alias);
      if (!embed.ok) return embed;
      parts.push(`${embed.value.value} as ${quoteIdentifier(item.alias)}`);
      if (embed.value.inner) innerConditions.push(embed.value.inner);
    }
    return ok({ list: parts.join(', '), innerConditions });
  }

  private async embedSql(parent: Relation, item: Extract<SelectItem, { kind: 'embed' }>, embedded: EmbeddedCondition[], parentAlias: string):
    Promise<Result<{ value: string; inner: string | null }, RestError>> {
    const target = await findRelation(this.client, item.relation);
    if (!target.ok) return err(noRelationship(parent.name, item.relation));
    const key = await relationship(this.client, parent.name, target.value.name, item.hint);
    if (!key.ok) return key;
    const toOne = key.value.source === parent.name && key.value.target === target.value.name;
    const [parentColumns, targetColumns] = toOne
      ? [key.value.sourceColumns, key.value.targetColumns] : [key.value.targetColumns, key.value.sourceColumns];
    const own = embedded.filter((e) => e.path[0] === item.alias).map((e) => ({ ...e, path: e.path.slice(1) }));
    const body = (alias: string, list: string, extra: string[]): Result<string, RestError> => {
      const join = parentColumns.map((c, i) => `${alias}.${quoteIdentifier(targetColumns[i])} = ${parentAlias}.${quoteIdentifier(c)}`);
      const filters = conditionsSql(target.value, own.filter((e) => e.path.length === 0).map((e) => e.condition), this.params, alias);
      if (!filters.ok) return filters;
      const conditions = [...join, ...(filters.value ? [filters.value] : []), ...extra];
      return ok(`select ${list} from ${target.value.sql} ${alias} where ${conditions.join(' and ')}`);
    };
    const alias = `_e${++this.next}`;
    const nested = await this.selectSql(target.value, item.select, own.filter((e) => e.path.length > 0), alias);
    if (!nested.ok) return nested;
    const rows = body(alias, nested.value.list, nested.value.innerConditions);
    if (!rows.ok) return rows;
    const value = toOne
      ? `(select row_to_json(_x) from (${rows.value}) _x)`
      : `(select coalesce(json_agg(_x), '[]'::json) from (${rows.value}) _x)`;
    if (!item.inner) return ok({ value, inner: null });
    // The match is checked again on its own, with the same filters, to keep or drop the outer row.
    const probe = body(`_e${++this.next}`, '1', []);
    return probe.ok ? ok({ value, inner: `exists (${probe.value})` }) : probe;
  }
}
