// Which formulas a generated workbook may hold: nothing that reaches another file, program or the network.

const MAX_FORMULA_LENGTH = 8_192;
const MAX_ROW = 10_000;
const MAX_COLUMN = 400;

const OUTSIDE_FUNCTIONS = new Set([
  "WEBSERVICE", "HYPERLINK", "CALL", "REGISTER", "REGISTER.ID", "EXEC", "RTD", "DDE", "DDEAUTO", "IMPORTDATA",
  "IMPORTXML", "IMPORTHTML", "IMPORTFEED", "IMPORTRANGE", "IMAGE", "STOCKHISTORY", "SQL.REQUEST", "PY", "COPILOT",
  "TRANSLATE", "DETECTLANGUAGE", "CUBEKPIMEMBER", "CUBEMEMBER", "CUBEMEMBERPROPERTY", "CUBERANKEDMEMBER", "CUBESET",
  "CUBESETCOUNT", "CUBEVALUE",
]);

// Functions newer than the file format's first edition: stored with the prefix that names them as such.
const NEWER_FUNCTIONS = new Set([
  "AGGREGATE", "CEILING.MATH", "CONCAT", "DAYS", "FLOOR.MATH", "FORECAST.LINEAR", "GAMMA", "IFNA", "IFS",
  "ISOWEEKNUM", "MAXIFS", "MINIFS", "MODE.SNGL", "NORM.DIST", "NUMBERVALUE", "PERCENTILE.INC", "QUARTILE.INC",
  "RANDARRAY", "SEQUENCE", "SHEET", "SHEETS", "SORTBY", "STDEV.P", "STDEV.S", "SWITCH", "T.TEST", "TEXTAFTER",
  "TEXTBEFORE", "TEXTJOIN", "UNIQUE", "VAR.P", "VAR.S", "XOR", "XLOOKUP", "XMATCH",
]);

const PREFIX = "_xlfn.";

export type FormulaCheck = { ok: true; formula: string } | { ok: false; reason: string };

/** Column number of letters A to XFD (1-based). */
function columnNumber(letters: string): number {
  let number = 0;
  for (const letter of letters) number = number * 26 + (letter.charCodeAt(0) - 64);
  return number;
}

/** The cell's row and column when it lies near enough to the data to be written. */
export function cellPosition(cell: string): { row: number; column: number } | null {
  const match = /^([A-Z]{1,3})([1-9]\d{0,6})$/.exec(cell);
  if (!match) return null;
  const position = { row: Number(match[2]), column: columnNumber(match[1]) };
  return position.row <= MAX_ROW && position.column <= MAX_COLUMN ? position : null;
}

/**
 * The formula as it is stored (without its "=", newer functions prefixed), or why it is written as text.
 * Strings ("…") and quoted sheet names ('…') are read as such, so their content is never taken for a call.
 */
export function checkFormula(formula: string): FormulaCheck {
  const body = formula.startsWith("=") ? formula.slice(1) : formula;
  if (body.trim() === "") return { ok: false, reason: "it is empty" };
  if (formula.length > MAX_FORMULA_LENGTH) return { ok: false, reason: "it is longer than Excel allows" };
  let out = "";
  let index = 0;
  while (index < body.length) {
    const char = body[index];
    if (char === '"' || char === "'") {
      const end = quotedEnd(body, index);
      const quoted = body.slice(index, end);
      if (char === "'" && /:\/\/|:\\|\\\\/.test(quoted)) return { ok: false, reason: "it refers to another file" };
      out += quoted;
      index = end;
      continue;
    }
    if ("|[]\\".includes(char)) return { ok: false, reason: "it refers to another file or program" };
    const name = /^[A-Za-z_][A-Za-z0-9_.]*(?=\s*\()/.exec(body.slice(index))?.[0];
    if (name) {
      const bare = name.toUpperCase().replace(/^(_XLFN\.)?(_XLWS\.)?/, "");
      if (OUTSIDE_FUNCTIONS.has(bare)) {
        return { ok: false, reason: `it uses ${bare}, which can reach outside the workbook` };
      }
      out += NEWER_FUNCTIONS.has(bare) && bare === name.toUpperCase() ? PREFIX + name : name;
      index += name.length;
      continue;
    }
    out += char;
    index += 1;
  }
  return { ok: true, formula: out };
}

/** Index just past the quote that closes the one at `start`; a doubled quote stays inside. */
function quotedEnd(text: string, start: number): number {
  const quote = text[start];
  let index = start + 1;
  while (index < text.length) {
    if (text[index] === quote) {
      if (text[index + 1] !== quote) return index + 1;
      index += 1;
    }
    index += 1;
  }
  return text.length;
}
