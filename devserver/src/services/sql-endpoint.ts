import pg from 'pg';
import type { Database } from '../platform/database.js';
import { err, ok, type Result } from '../result.js';

// SQL run as the platform's SQL endpoints run it: the whole text in one simple query (so several statements
// and an explicit transaction work), answered with the rows of the last statement that returned rows, values as
// JSON with dates and times left as PostgreSQL writes them and 8-byte integers as numbers while they fit.
export interface SqlError {
  fields: Record<string, unknown>;
  message: string;
  // PostgreSQL's own error text: "ERROR:  <SQLSTATE>: <message>", the position, detail, hint and context.
  formattedError: string;
}

const TEXT_TYPES = new Set([1082, 1114, 1184, 1186, 600]);
const INT8 = 20;

const types = {
  getTypeParser: (oid: number, format?: 'text' | 'binary') => {
    if (oid === INT8) return (value: string) => (Number.isSafeInteger(Number(value)) ? Number(value) : value);
    if (TEXT_TYPES.has(oid)) return (value: string) => value;
    return pg.types.getTypeParser(oid, format as 'text');
  },
};

function lineOfPosition(sql: string, position: number): { line: string; number: number; offset: number } | null {
  let start = 0;
  const lines = sql.split('\n');
  for (let i = 0; i < lines.length; i++) {
    if (start + lines[i].length >= position) return { line: lines[i], number: i + 1, offset: position - start };
    start += lines[i].length + 1;
  }
  return null;
}

function formatError(error: pg.DatabaseError, sql: string): string {
  let text = `${error.severity ?? 'ERROR'}:  ${error.code ? `${error.code}: ` : ''}${error.message}\n`;
  if (error.position) {
    const at = lineOfPosition(sql, Number(error.position) - 1);
    if (at) text += `LINE ${at.number}: ${at.line}\n${' '.repeat(5 + String(at.number).length + 2 + at.offset)}^\n`;
  }
  if (error.detail) text += `DETAIL:  ${error.detail}\n`;
  if (error.hint) text += `HINT:  ${error.hint}\n`;
  if (error.internalQuery) text += `QUERY:  ${error.internalQuery}\n`;
  if (error.where) text += `CONTEXT:  ${error.where}\n`;
  return text;
}

export async function runSql(db: Database, sql: string): Promise<Result<unknown[], SqlError>> {
  const client = await db.pool.connect();
  try {
    const result = await client.query({ text: sql, types } as pg.QueryConfig) as pg.QueryResult | pg.QueryResult[];
    const results = Array.isArray(result) ? result : [result];
    return ok([...results].reverse().find((r) => r.rows.length > 0)?.rows ?? []);
  } catch (error) {
    // A failed text may leave its own transaction open on this connection.
    await client.query('rollback').catch(() => undefined);
    if (!(error instanceof pg.DatabaseError)) throw error;
    const fields: Record<string, unknown> = { ...error };
    return err({ fields, message: error.message, formattedError: formatError(error, sql) });
  } finally {
    client.release();
  }
}
