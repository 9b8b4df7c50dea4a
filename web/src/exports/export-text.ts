// Text clean-up shared by the export context, file names and the builders.

const CONTROLS = /[\u0000-\u001f\u007f-\u009f]/g;
// C0 and C1 controls other than tab and line feed, the two non-characters and lone surrogates.
const ANSWER_UNWANTED =
  /[\u0000-\u0008\u000b-\u001f\u007f-\u009f\ufffe\uffff]|[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

export function removeControls(text: string): string {
  return text.replace(CONTROLS, "");
}

export function collapseWhitespace(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

/** The first `max` code points of the text. */
export function cutTo(text: string, max: number): string {
  if (text.length <= max) return text;
  return Array.from(text).slice(0, max).join("");
}

/** One line of text: controls removed, whitespace collapsed, at most `max` code points. */
export function oneLine(text: string, max: number): string {
  return cutTo(collapseWhitespace(removeControls(text)), max).trim();
}

/** The answer as the builders read it: LF line ends, no controls but tab and LF, no unpaired surrogates. */
export function cleanAnswerText(text: string): string {
  return text.replace(/\r\n?/g, "\n").replace(ANSWER_UNWANTED, "");
}
