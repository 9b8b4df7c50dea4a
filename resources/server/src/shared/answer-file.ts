// The file a Quick Create answer carries: the provider writes the file's document description as one JSON object
// in a fenced block with this info string, after a short summary. The page checks the description against its
// own limits and builds the file; here it is only kept out of the text and handed on whole.

export const FILE_BLOCK_INFO = 'cva-file';
// The page reads a description of at most this many characters of JSON text.
const MAX_DESCRIPTION_LENGTH = 10_000_000;

export const FILE_INSTRUCTION = 'The user asks for a file. Answer with a short summary of the file, then put the file ' +
  `itself as one JSON object in a fenced block that opens with \`\`\`${FILE_BLOCK_INFO} and closes with \`\`\`. ` +
  'The object has "type" (one of "docx", "xlsx", "pptx", "pdf", "chart", "diagram", "email"), "title" (1 to 200 ' +
  'characters) and exactly the one section for its type: "docx" (also for "pdf"): {"sections": [{"heading"?, ' +
  '"paragraphs"?: [texts], "bullets"?: [texts], "table"?: {"headers": [texts], "rows": [[texts or numbers]]}}]}; ' +
  '"xlsx": {"sheets": [{"name" (1 to 31 characters, none of : \\ / ? * [ ]), "columns"?: [{"header", "width"?}], ' +
  '"rows": [[text, number, true, false or null]], "formulas"?: [{"cell": "B7", "formula": "=SUM(B2:B6)"}]}]}; ' +
  '"pptx": {"slides": [{"title", "bullets"?: [texts], "notes"?}]}; "chart": {"kind": "bar", "line" or "pie", ' +
  '"labels": [texts], "series": [{"name", "values": [one number per label]}]}; "diagram": {"mermaid": diagram ' +
  'text}; "email": {"subject" (1 to 200 characters), "body"}. Every text is at most 20,000 characters.';

/** The description in a file block's text, or null when it is not one JSON object the page could read. */
export function readFileBlock(block: string | null): Record<string, unknown> | null {
  if (block === null || block.length > MAX_DESCRIPTION_LENGTH) return null;
  try {
    const value: unknown = JSON.parse(block);
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? value as Record<string, unknown> : null;
  } catch {
    return null;
  }
}
