import { describe, expect, it } from "vitest";
import { cleanSvg } from "./svg-clean";

const HOSTILE = `<?xml version="1.0"?>
<?xml-stylesheet href="http://evil.example/a.css"?>
<!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10" onload="alert(1)">
  <style>@import url(http://evil.example/x.css); .a { fill: url(#grad); background: url(http://evil.example/t.png); width: expression(alert(1)); }</style>
  <script>alert(1)</script>
  <foreignObject><div xmlns="http://www.w3.org/1999/xhtml">x</div></foreignObject>
  <a href="javascript:alert(1)" class="link"><text x="1" y="9">Keep me</text></a>
  <a xlink:href="https://evil.example"><rect width="1" height="1"/></a>
  <image href="http://evil.example/track.png" width="1" height="1"/>
  <image href="data:image/png;base64,iVBORw0KGgo=" width="1" height="1"/>
  <use href="#shape"/>
  <rect id="shape" style="fill: url(http://evil.example/p)" onclick="x()" width="2" height="2"/>
  <animate attributeName="href" to="javascript:alert(1)"/>
  <set attributeName="onload" to="alert(1)"/>
  <iframe src="http://evil.example"/>
  <circle r="1" fill="url(#grad)" data-x="javascript:alert(1)"/>
</svg>`;

describe("cleaning a generated picture", () => {
  it("leaves nothing that runs, loads or links, and keeps the drawing", () => {
    const clean = cleanSvg(HOSTILE);
    expect(clean).not.toMatch(/script|foreignObject|iframe|<animate|<set|onload|onclick|javascript|evil\.example|@import|expression|ENTITY|stylesheet/i);
    expect(clean).toContain("Keep me");
    expect(clean).toMatch(/<g class="link">\s*<text[^>]*>Keep me<\/text>\s*<\/g>/);
    expect(clean).toContain('href="data:image/png;base64,iVBORw0KGgo="');
    expect(clean).toContain('href="#shape"');
    expect(clean).toContain("fill: url(#grad)");
    expect(clean).toContain('fill="url(#grad)"');
    expect(clean).not.toMatch(/<rect id="shape"[^>]*style=/);
    expect(clean.match(/<image/g)).toHaveLength(2);
  });

  it.each([["not markup", "hello"], ["another document", "<html><body/></html>"], ["broken markup", "<svg><g></svg>"]])(
    "refuses %s",
    (_name, text) => {
      expect(() => cleanSvg(text)).toThrow();
    },
  );
});
