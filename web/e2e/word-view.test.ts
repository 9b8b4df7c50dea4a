import JSZip from "jszip";
import { createServer as createHttpServer, type Server } from "node:http";
import { createRequire } from "node:module";
import type { AddressInfo } from "node:net";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { useTestPage } from "./test-page";

// The Word view in Chromium as the page's build ships it, under the host's policy, with a hostile file: pictures,
// templates and chunks that point at a server of the test's own, scripts and handlers in the markup. Nothing
// may reach that server or the page's own, and nothing may run.

const source = (path: string) => JSON.stringify(fileURLToPath(new URL(`../src/${path}`, import.meta.url)));
const resolve = createRequire(import.meta.url).resolve;
const ENTRY = `
import { createElement } from ${JSON.stringify(resolve("react"))};
import { createRoot } from ${JSON.stringify(resolve("react-dom/client"))};
import { WordView } from ${source("preview/office/WordView.tsx")};
const root = createRoot(document.getElementById("root"));
window.showWord = (base64) => root.render(createElement(WordView, { bytes: Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)) }));
document.body.dataset.ready = "true";
`;
const testPage = useTestPage(ENTRY, {
  body: '<div id="root"></div>',
  config: { configFile: fileURLToPath(new URL("../vite.config.ts", import.meta.url)) },
});

let trap: Server;
const trapped: string[] = [];
beforeAll(async () => {
  trap = createHttpServer((request, response) => {
    trapped.push(request.url ?? "");
    response.writeHead(200, { "content-type": "image/png" }).end();
  });
  await new Promise<void>((done) => trap.listen(0, "127.0.0.1", done));
});
afterAll(() => trap?.close());

/** The page with the Word view, and every request that went out and was answered, but the page's own code. */
async function openView(base64: string): Promise<{ page: Page; answered: string[] }> {
  const { server, browser } = testPage();
  const page = await browser.newPage();
  const answered: string[] = [];
  page.on("requestfinished", (request) => {
    const url = request.url();
    const ownCode = url.startsWith(server.origin) && ["document", "script", "stylesheet"].includes(request.resourceType());
    if (!ownCode && !url.startsWith("data:") && !url.startsWith("blob:")) answered.push(url);
  });
  await page.goto(server.origin);
  await page.locator("body[data-ready]").waitFor({ state: "attached" });
  await page.evaluate((file) => (window as unknown as { showWord(b: string): void }).showWord(file), base64);
  return { page, answered };
}

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" xmlns:v="urn:schemas-microsoft-com:vml"';
const REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const PNG = Uint8Array.from(atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="), (c) => c.charCodeAt(0));

function picture(attribute: string): string {
  return (
    '<w:r><w:drawing><wp:inline><wp:extent cx="914400" cy="914400"/><wp:docPr id="1" name="p"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">' +
    `<pic:pic><pic:nvPicPr><pic:cNvPr id="1" name="p"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip ${attribute}/></pic:blipFill>` +
    '<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/></a:xfrm></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>'
  );
}

async function hostileWord(trapUrl: string): Promise<string> {
  const zip = new JSZip();
  zip.file(
    "[Content_Types].xml",
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
      '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/><Default Extension="html" ContentType="text/html"/>' +
      '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
  );
  zip.file("_rels/.rels", `<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${REL}/officeDocument" Target="word/document.xml"/></Relationships>`);
  zip.file(
    "word/_rels/document.xml.rels",
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
      `<Relationship Id="rIdRemote" Type="${REL}/image" Target="${trapUrl}/linked.png" TargetMode="External"/>` +
      `<Relationship Id="rIdLocal" Type="${REL}/image" Target="media/image1.png"/>` +
      `<Relationship Id="rIdLink" Type="${REL}/hyperlink" Target="${trapUrl}/clicked" TargetMode="External"/>` +
      `<Relationship Id="rIdChunk" Type="${REL}/aFChunk" Target="chunk.html"/>` +
      `<Relationship Id="rIdSettings" Type="${REL}/settings" Target="settings.xml"/>` +
      `<Relationship Id="rIdStyles" Type="${REL}/styles" Target="styles.xml"/></Relationships>`,
  );
  zip.file(
    "word/styles.xml",
    `<w:styles ${W}><w:style w:type="paragraph" w:styleId="Hostile"><w:name w:val="@import url(${trapUrl}/style.css); x"/></w:style></w:styles>`,
  );
  zip.file("word/settings.xml", `<w:settings ${W}><w:attachedTemplate r:id="rIdTemplate"/></w:settings>`);
  zip.file(
    "word/_rels/settings.xml.rels",
    `<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rIdTemplate" Type="${REL}/attachedTemplate" Target="${trapUrl}/template.dotm" TargetMode="External"/></Relationships>`,
  );
  zip.file("word/chunk.html", `<html><body><script>fetch("${trapUrl}/chunk-script")</script><img src="${trapUrl}/chunk.png"></body></html>`);
  zip.file("word/media/image1.png", PNG);
  zip.file(
    "word/document.xml",
    `<w:document ${W}><w:body>` +
      "<w:p><w:r><w:t>Quarterly report</w:t></w:r></w:p>" +
      `<w:p><w:r><w:t xml:space="preserve">&lt;img src=x onerror="fetch('${trapUrl}/text')"&gt;&lt;script&gt;fetch('${trapUrl}/text-script')&lt;/script&gt;</w:t></w:r></w:p>` +
      `<w:p>${picture('r:link="rIdRemote"')}${picture('r:embed="rIdLocal"')}</w:p>` +
      `<w:p><w:r><w:pict><v:shape style="width:10pt;height:10pt"><v:imagedata r:id="rIdRemote"/></v:shape></w:pict></w:r></w:p>` +
      '<w:p><w:hyperlink r:id="rIdLink"><w:r><w:t>Open the figures</w:t></w:r></w:hyperlink></w:p>' +
      '<w:altChunk r:id="rIdChunk"/>' +
      "</w:body></w:document>",
  );
  return zip.generateAsync({ type: "base64", compression: "DEFLATE" });
}

describe("Word view", () => {
  it("shows a hostile Word file with nothing reaching outside and nothing running", async () => {
    const trapUrl = `http://127.0.0.1:${(trap.address() as AddressInfo).port}`;
    const { page, answered } = await openView(await hostileWord(trapUrl));
    await page.locator('.preview-word[data-state="shown"]').waitFor({ timeout: 20_000 });

    const frame = page.frameLocator("iframe[title='Word document']");
    await expect(frame.locator("body").innerText()).resolves.toContain("Quarterly report");
    const inside = await page.locator("iframe").evaluate((element: HTMLIFrameElement) => {
      const doc = element.contentDocument!;
      return {
        sandbox: element.getAttribute("sandbox"),
        policy: doc.querySelector('head meta[http-equiv="Content-Security-Policy"]')?.getAttribute("content"),
        active: doc.body.querySelectorAll("script, iframe, object, embed, link, meta, form, video, audio").length,
        handlers: [...doc.body.querySelectorAll("*")].filter((node) => [...node.attributes].some((attribute) => attribute.name.startsWith("on"))).length,
        sources: [...doc.body.querySelectorAll("[src], [href]")].map((node) => node.getAttribute("src") ?? node.getAttribute("href")),
        styles: [...doc.querySelectorAll("style")].map((style) => style.textContent).join("\n"),
        pictures: doc.body.querySelectorAll('img[src^="data:image/png"]').length,
      };
    });
    expect(inside.sandbox).toBe("allow-same-origin");
    expect(inside.policy).toContain("default-src 'none'");
    expect(inside.active).toBe(0);
    expect(inside.handlers).toBe(0);
    expect(inside.sources.every((address) => /^(?:data:image\/|blob:|#)/.test(address ?? ""))).toBe(true);
    expect(inside.styles).not.toContain(trapUrl);
    expect(inside.pictures).toBe(1);

    // The frame's own policy also holds for a picture of the page's own origin, which the page itself may show.
    const { origin } = testPage().server;
    await page.locator("iframe").evaluate((element: HTMLIFrameElement, url) => {
      const image = element.contentDocument!.createElement("img");
      image.src = url;
      element.contentDocument!.body.append(image);
    }, `${origin}/probe.png`);
    // Give any late loads time to go out before looking.
    await page.waitForTimeout(500);
    expect(answered).toEqual([]);
    expect(trapped).toEqual([]);
    await page.close();
  });

  it("says so when the file is not a Word document", async () => {
    const { page } = await openView(Buffer.from("not a zip at all").toString("base64"));
    await expect(page.locator('.preview-word[data-state="failed"]').innerText()).resolves.toBe(
      "The Word preview could not be shown. You can still download the file.",
    );
    await page.close();
  });
});
