/**
 * The `or` filter that finds rows where any of `columns` contains `text`, ignoring case. The text is matched
 * literally: the pattern's own wildcards are escaped, and the value is quoted so that commas, dots and
 * parentheses in it stay part of it. `*` is the filter language's wildcard and cannot be escaped there, so it
 * becomes a one-character wildcard, which still matches a `*`.
 */
export function containsAnyFilter(columns: readonly string[], text: string): string {
  const pattern = text.replace(/[\\%_]/g, (c) => `\\${c}`).replace(/\*/g, "_");
  const quoted = `"*${pattern.replace(/["\\]/g, (c) => `\\${c}`)}*"`;
  return columns.map((column) => `${column}.ilike.${quoted}`).join(",");
}
