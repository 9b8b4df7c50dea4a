import { bench, describe } from "vitest";
import { MarkdownView, renderMarkdown } from "../../web/src/chat/markdown/render";

// An answer of the kind the chat shows: headings, paragraphs with emphasis, lists and code, repeated to size.
const SECTION = [
  "## Section",
  "",
  "The **deviation** on line *3* was traced to `valve V-12`; the record is in [the form](https://intranet/f).",
  "Operators confirmed the reading twice before the lot was held for review by quality assurance staff.",
  "",
  "1. Hold the affected lot",
  "2. Inform the shift lead",
  "- check the calibration",
  "- record the result",
  "",
  "```",
  "reading = sensor.read()",
  "if reading > limit: hold(lot)",
  "```",
  "",
].join("\n");

function answerOf(bytes: number): string {
  return SECTION.repeat(Math.ceil(bytes / SECTION.length)).slice(0, bytes);
}

function piecesOf(text: string, count: number): string[] {
  const size = Math.ceil(text.length / count);
  return Array.from({ length: count }, (_, i) => text.slice(i * size, (i + 1) * size));
}

// Each size streamed in pieces of 100 bytes: 200 KB in 2,000 events. The sizes around it show whether the
// streamed render grows with the answer or with its square.
for (const [label, bytes] of [["100 KB", 100_000], ["200 KB", 200_000], ["400 KB", 400_000]] as const) {
  const answer = answerOf(bytes);
  const pieces = piecesOf(answer, bytes / 100);
  describe(`${label} answer`, () => {
    bench(`streamed in ${pieces.length} events`, () => {
      const view = new MarkdownView(document.createElement("div"));
      for (const piece of pieces) view.append(piece);
      view.finish();
    });
    bench("whole answer once", () => {
      renderMarkdown(document.createElement("div"), answer);
    });
  });
}
