import { describe, expect, it } from "vitest";
import { neutraliseCss, sanitiseRendered } from "./word-sanitize";

function sanitised(html: string): string {
  const root = document.createElement("div");
  root.innerHTML = html;
  sanitiseRendered(root);
  return root.innerHTML;
}

describe("rendered Word markup made inert", () => {
  it.each([
    ["scripts", '<p>a</p><script>alert(1)</script>', "<p>a</p>"],
    ["frames, objects and forms", '<iframe src="x"></iframe><object data="x"></object><embed src="x"><form><input name="a"><button>b</button></form>', ""],
    ["links, metas and bases", '<link rel="stylesheet" href="http://x/a.css"><meta http-equiv="refresh" content="0"><base href="http://x/">', ""],
    ["media", '<video src="x"></video><audio><source src="y"></audio>', ""],
    ["SVG animation and foreign content", '<svg><animate attributeName="href"></animate><foreignObject><p>x</p></foreignObject></svg>', "<svg></svg>"],
    ["event handlers and targets", '<p onclick="x()" onmouseover="y()">a</p><a href="#part" target="_blank">b</a>', '<p>a</p><a href="#part">b</a>'],
    ["outside link targets", '<a href="https://example.invalid/">c</a>', "<a>c</a>"],
    ["outside pictures, srcset and srcdoc", '<img src="https://example.invalid/p.png" srcset="a.png 2x"><img src="null">', "<img><img>"],
  ])("removes %s", (_, html, expected) => {
    expect(sanitised(html)).toBe(expected);
  });

  it("keeps pictures held in the page", () => {
    const html = '<img src="data:image/png;base64,AAAA"><img src="blob:http://page/1">';
    expect(sanitised(html)).toBe(html);
  });

  it.each([
    ["@import url(http://x/a.css); p { color: red }", " p { color: red }"],
    ['p { background: url("https://x/b.png") }', "p { background: none }"],
    ["p { background: url(data:image/png;base64,AA) }", "p { background: url(data:image/png;base64,AA) }"],
    ["p { background: url(data:text/html,<b>) }", "p { background: none }"],
  ])("neutralises the style %s", (css, expected) => {
    expect(neutraliseCss(css)).toBe(expected);
  });

  it("neutralises style elements and attributes", () => {
    expect(sanitised('<style>@import "http://x/a.css"; .a { background: url(http://x/c.png) }</style><p style="background: url(http://x/d.png)">a</p>')).toBe(
      '<style> .a { background: none }</style><p style="background: none">a</p>',
    );
  });
});
