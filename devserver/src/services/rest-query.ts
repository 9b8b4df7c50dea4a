import { restError, type RestError } from '../http/errors.js';
import { err, ok, type Result } from '../result.js';

// The part of the REST query grammar the page uses, parsed into a small tree before any SQL is made.
export const OPERATORS = [
  'eq', 'neq', 'gt', 'gte', 'lt', 'lte', 'like', 'ilike', 'is', 'isdistinct', 'in', 'cs', 'cd', 'ov',
  'fts', 'plfts', 'phfts', 'wfts',
] as const;
export type Operator = (typeof OPERATORS)[number];

export type Condition =
  | { kind: 'filter'; column: string; operator: Operator; negated: boolean; value: string | string[]; config: string | null }
  | { kind: 'and' | 'or'; negated: boolean; conditions: Condition[] };

// A column, or another table joined through a foreign key ("domains(name)", "domains!inner(name)").
export type SelectItem =
  | { kind: 'column'; column: string; alias: string }
  | { kind: 'embed'; relation: string; alias: string; hint: string | null; inner: boolean; select: SelectItem[] | null };

// A filter on an embedded table ("domains.name=eq.x") applies inside that table's part of the answer.
export interface EmbeddedCondition { path: string[]; condition: Condition }
export interface OrderItem { column: string; descending: boolean; nulls: 'first' | 'last' | null }

export interface RestQuery {
  // null selects every column.
  select: SelectItem[] | null;
  where: Condition[];
  embeddedWhere: EmbeddedCondition[];
  order: OrderItem[];
  limit: number | null;
  offset: number;
}

const RESERVED = new Set(['select', 'order', 'limit', 'offset', 'columns', 'on_conflict']);
const IS_VALUES = new Set(['null', 'true', 'false', 'unknown']);

const parseError = (message: string) => restError(400, 'PGRST100', message);

// Splits at commas outside parentheses, array braces and double quotes.
function splitTopLevel(text: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let quoted = false;
  let current = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted && c === '\\' && i + 1 < text.length) {
      current += c + text[++i];
      continue;
    }
    if (c === '"') quoted = !quoted;
    else if (!quoted && (c === '(' || c === '{')) depth++;
    else if (!quoted && (c === ')' || c === '}')) depth--;
    if (c === ',' && depth === 0 && !quoted) {
      parts.push(current);
      current = '';
    } else {
      current += c;
    }
  }
  parts.push(current);
  return parts;
}

function unquote(text: string): string {
  if (text.length >= 2 && text.startsWith('"') && text.endsWith('"')) {
    return text.slice(1, -1).replace(/\\(.)/g, '$1');
  }
  return text;
}

// "op.value" or "not.op.value" for one column. Inside a logic tree a value may be double-quoted to hold commas
// and parentheses; a plain filter's value is taken as it stands, quotes and all.
function parseFilter(column: string, text: string, inLogic: boolean): Result<Condition, RestError> {
  let rest = text;
  let negated = false;
  if (rest.startsWith('not.')) {
    negated = true;
    rest = rest.slice(4);
  }
  const match = /^([a-z]+)(?:\(([A-Za-z0-9_]+)\))?\./.exec(rest);
  const operator = match?.[1] as Operator | undefined;
  if (!match || !operator || !OPERATORS.includes(operator)) return err(parseError(`unknown operator in filter on ${column}: ${text}`));
  const config = match[2] ?? null;
  if (config !== null && !operator.endsWith('fts')) return err(parseError(`only text search takes a configuration: ${text}`));
  const raw = rest.slice(match[0].length);
  const base = { kind: 'filter' as const, column, operator, negated, config };
  if (operator === 'in') {
    if (!raw.startsWith('(') || !raw.endsWith(')')) return err(parseError(`in. needs a list in parentheses: ${text}`));
    const inner = raw.slice(1, -1);
    return ok({ ...base, value: inner === '' ? [] : splitTopLevel(inner).map(unquote) });
  }
  if (operator === 'is' && !IS_VALUES.has(raw.toLowerCase())) return err(parseError(`is. takes null, true, false or unknown: ${text}`));
  const literal = inLogic ? unquote(raw) : raw;
  const value = operator === 'like' || operator === 'ilike' ? literal.replace(/\*/g, '%') : literal;
  return ok({ ...base, value: operator === 'is' ? value.toLowerCase() : value });
}

// "(a.eq.1,or(b.gt.2,c.is.null))" as used by or=, and= and their nested forms.
function parseLogic(kind: 'and' | 'or', negated: boolean, text: string): Result<Condition, RestError> {
  if (!text.startsWith('(') || !text.endsWith(')')) return err(parseError(`${kind}= needs a list in parentheses`));
  const conditions: Condition[] = [];
  for (const item of splitTopLevel(text.slice(1, -1))) {
    const nested = /^(not\.)?(and|or)(\(.*\))$/s.exec(item);
    const parsed = nested
      ? parseLogic(nested[2] as 'and' | 'or', nested[1] !== undefined, nested[3])
      : item.indexOf('.') > 0
        ? parseFilter(item.slice(0, item.indexOf('.')), item.slice(item.indexOf('.') + 1), true)
        : err(parseError(`cannot read the condition ${item}`));
    if (!parsed.ok) return parsed;
    conditions.push(parsed.value);
  }
  return ok({ kind, negated, conditions });
}

function parseSelect(text: string | null): Result<SelectItem[] | null, RestError> {
  if (text === null || text.trim() === '*') return ok(null);
  const items: SelectItem[] = [];
  for (const part of splitTopLevel(text).map((p) => p.trim()).filter((p) => p !== '')) {
    if (part === '*') {
      items.push({ kind: 'column', column: '*', alias: '*' });
      continue;
    }
    const embed = /^(?:([A-Za-z_][A-Za-z0-9_]*):)?([A-Za-z_][A-Za-z0-9_]*)(?:!([A-Za-z_][A-Za-z0-9_]*))?\((.*)\)$/s.exec(part);
    if (embed) {
      const [, alias, relation, modifier, inner] = embed;
      const nested = parseSelect(inner.trim() === '' ? '*' : inner);
      if (!nested.ok) return nested;
      const hint = modifier === undefined || modifier === 'inner' || modifier === 'left' ? null : modifier;
      items.push({ kind: 'embed', relation, alias: alias ?? relation, hint, inner: modifier === 'inner', select: nested.value });
      continue;
    }
    if (/[()]/.test(part) || part.includes('::') || part.includes('->')) {
      return err(parseError(`casts, JSON paths and computed columns are not supported: ${part}`));
    }
    const colon = part.indexOf(':');
    items.push(colon < 0 ? { kind: 'column', column: part, alias: part }
      : { kind: 'column', column: part.slice(colon + 1), alias: part.slice(0, colon) });
  }
  return ok(items);
}

function parseOrder(text: string | null): Result<OrderItem[], RestError> {
  if (text === null || text === '') return ok([]);
  const items: OrderItem[] = [];
  for (const part of text.split(',')) {
    const [column, ...modifiers] = part.split('.');
    const item: OrderItem = { column, descending: false, nulls: null };
    for (const modifier of modifiers) {
      if (modifier === 'asc' || modifier === 'desc') item.descending = modifier === 'desc';
      else if (modifier === 'nullsfirst' || modifier === 'nullslast') item.nulls = modifier === 'nullsfirst' ? 'first' : 'last';
      else return err(parseError(`unknown order modifier ${modifier}`));
    }
    items.push(item);
  }
  return ok(items);
}

function parseCount(text: string | null, name: string): Result<number | null, RestError> {
  if (text === null) return ok(null);
  return /^\d{1,9}$/.test(text) ? ok(Number(text)) : err(parseError(`${name} must be a whole number`));
}

export function parseQuery(params: URLSearchParams): Result<RestQuery, RestError> {
  const select = parseSelect(params.get('select'));
  if (!select.ok) return select;
  const order = parseOrder(params.get('order'));
  if (!order.ok) return order;
  const limit = parseCount(params.get('limit'), 'limit');
  if (!limit.ok) return limit;
  const offset = parseCount(params.get('offset'), 'offset');
  if (!offset.ok) return offset;
  const where: Condition[] = [];
  const embeddedWhere: EmbeddedCondition[] = [];
  for (const [key, value] of params) {
    if (RESERVED.has(key)) continue;
    const path = key.split('.');
    const last = path.pop()!;
    const logic = /^(not\.)?(and|or)$/.exec(last);
    const parsed = logic ? parseLogic(logic[2] as 'and' | 'or', logic[1] !== undefined, value) : parseFilter(last, value, false);
    if (!parsed.ok) return parsed;
    if (path.length === 0) where.push(parsed.value);
    else embeddedWhere.push({ path, condition: parsed.value });
  }
  return ok({ select: select.value, where, embeddedWhere, order: order.value, limit: limit.value, offset: offset.value ?? 0 });
}
