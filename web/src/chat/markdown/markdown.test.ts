import { describe, expect, it } from "vitest";
import { MarkdownView, renderMarkdown } from "./render";

const rendered = (text: string) => {
  const container = document.createElement("div");
  renderMarkdown(container, text);
  return container;
};

const SAMPLE = [
  "# Deviation report",
  "",
  "The **batch 7** result was *out of range*; see `SOP-12` and ~~old~~ [the form](https://intranet.example/f).",
  "It continued on a second line.",
  "",
  "1. Hold the lot",
  "2. Inform QA",
  "   before noon",
  "- one",
  "* two",
  "",
  "> quoted",
  "> text",
  "",
  "```python",
  "print('<b>')",
  "",
  "x = 1",
  "```",
  "---",
  "Last \\*plain\\* line",
].join("\n");

describe("the answer's markdown", () => {
  it("becomes elements of its own kind", () => {
    expect(rendered(SAMPLE).innerHTML).toBe(
      "<h3>Deviation report</h3>" +
        "<p>The <strong>batch 7</strong> result was <em>out of range</em>; see <code>SOP-12</code> and <s>old</s> " +
        '<span class="md-link">the form</span><span class="md-link-target"> (https://intranet.example/f)</span>. ' +
        "It continued on a second line.</p>" +
        "<ol><li>Hold the lot</li><li>Inform QA before noon</li></ol><ul><li>one</li><li>two</li></ul>" +
        "<blockquote>quoted text</blockquote>" +
        '<pre><code data-language="python">print(\'&lt;b&gt;\')\n\nx = 1\n</code></pre>' +
        "<hr><p>Last *plain* line</p>",
    );
  });

  it("never makes markup or anything that navigates from the answer's text", () => {
    const hostile = rendered(
      '<script>alert(1)</script> <img src=x onerror=alert(1)>\n\n[click](javascript:alert(1)) <a href="https://x">x</a>',
    );
    expect(hostile.querySelectorAll("script, img, a, iframe, [href], [onerror]")).toHaveLength(0);
    expect(hostile.textContent).toContain("<script>alert(1)</script>");
    expect(hostile.textContent).toContain("(javascript:alert(1))");
  });

  it("shows the same answer however the stream splits it", () => {
    const whole = rendered(SAMPLE).innerHTML;
    for (let cut = 1; cut < SAMPLE.length; cut += 1) {
      const container = document.createElement("div");
      const view = new MarkdownView(container);
      view.append(SAMPLE.slice(0, cut));
      view.append(SAMPLE.slice(cut));
      view.finish();
      expect(container.innerHTML, `cut at ${cut}`).toBe(whole);
    }
  });

  it("shows the line still arriving while the answer streams", () => {
    const container = document.createElement("div");
    const view = new MarkdownView(container);
    view.append("Intro line\n\n- first\n- sec");
    expect(container.innerHTML).toBe("<p>Intro line</p><ul><li>first</li><li>sec</li></ul>");
    view.append("ond\n\n```\ncode");
    expect(container.innerHTML).toBe("<p>Intro line</p><ul><li>first</li><li>second</li></ul><pre><code>code</code></pre>");
    view.append(" more\n");
    expect(container.innerHTML).toBe("<p>Intro line</p><ul><li>first</li><li>second</li></ul><pre><code>code more\n</code></pre>");
  });
});
