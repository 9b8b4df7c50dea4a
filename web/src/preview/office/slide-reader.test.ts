import JSZip from "jszip";
import { describe, expect, it } from "vitest";
import { TOO_LARGE } from "../texts";
import { largeSlidesContent, largeWordContent, slidesContent } from "./office-content";
import { MAX_UNCOMPRESSED_BYTES } from "./reduced-copy";
import { PICTURES_LEFT_OUT, SLIDES_CUT } from "./texts";
import { patchCentral, zipOf, type Parts } from "../../../tests/zips";
import { bytesReader } from "../../lib/zip-reader";

const P = 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
const RELS = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"';
const TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

const shape = (paragraphs: string[], placeholder?: string) =>
  `<p:sp><p:nvSpPr><p:cNvPr id="1" name="s"/><p:cNvSpPr/><p:nvPr>${placeholder ? `<p:ph type="${placeholder}"/>` : ""}</p:nvPr></p:nvSpPr>` +
  `<p:txBody>${paragraphs.map((text) => `<a:p><a:r><a:t>${text}</a:t></a:r></a:p>`).join("")}</p:txBody></p:sp>`;
const table = (rows: string[][]) =>
  `<p:graphicFrame><a:graphic><a:graphicData><a:tbl>${rows
    .map((cells) => `<a:tr>${cells.map((cell) => `<a:tc><a:txBody><a:p><a:r><a:t>${cell}</a:t></a:r></a:p></a:txBody></a:tc>`).join("")}</a:tr>`)
    .join("")}</a:tbl></a:graphicData></a:graphic></p:graphicFrame>`;
const slide = (body: string) => `<p:sld ${P}><p:cSld><p:spTree>${body}</p:spTree></p:cSld></p:sld>`;

function presentation(slides: string[], order = slides.map((_, index) => index), extra: Parts = {}): Parts {
  const parts: Parts = {
    "ppt/presentation.xml": `<p:presentation ${P}><p:sldIdLst>${order.map((index) => `<p:sldId id="${256 + index}" r:id="rId${index + 1}"/>`).join("")}</p:sldIdLst></p:presentation>`,
    "ppt/_rels/presentation.xml.rels": `<Relationships ${RELS}>${slides
      .map((_, index) => `<Relationship Id="rId${index + 1}" Type="${TYPE}/slide" Target="slides/slide${index + 1}.xml"/>`)
      .join("")}</Relationships>`,
    ...extra,
  };
  slides.forEach((xml, index) => (parts[`ppt/slides/slide${index + 1}.xml`] = xml));
  return parts;
}

describe("slide reader", () => {
  it("reads titles, bullets, tables and notes in the presentation's order", async () => {
    const parts = presentation(
      [
        slide(shape(["Budget 2027"], "title") + shape(["Costs fall", "Income rises"], "body") + shape(["7"], "sldNum") + shape(["Draft"], "ftr") + table([["Item", "Cost"], ["Rent", "10"]])),
        slide(shape(["Thank you"])),
        "<p:sld><unclosed>",
      ],
      [1, 0, 2],
      {
        "ppt/slides/_rels/slide1.xml.rels": `<Relationships ${RELS}><Relationship Id="rId9" Type="${TYPE}/notesSlide" Target="../notesSlides/notesSlide1.xml"/></Relationships>`,
        "ppt/notesSlides/notesSlide1.xml": `<p:notes ${P}><p:cSld><p:spTree>${shape(["thumbnail"], "sldImg")}${shape(["Speak slowly", "Pause"], "body")}</p:spTree></p:cSld></p:notes>`,
      },
    );
    const { content, warnings } = await slidesContent(bytesReader(await zipOf(parts)));
    expect(content).toEqual({
      view: "slides",
      footer: "",
      slides: [
        { number: 1, title: "Thank you", bullets: [], notes: "" },
        { number: 2, title: "Budget 2027", bullets: ["Costs fall", "Income rises", "Item | Cost", "Rent | 10"], notes: "Speak slowly\nPause" },
      ],
    });
    expect(warnings).toEqual([]);
  });

  it("orders slides by file number without relationships, and keeps 300", async () => {
    const slides = Array.from({ length: 301 }, (_, index) => slide(shape([`S${index + 1}`], "title")));
    const parts = presentation(slides);
    delete parts["ppt/_rels/presentation.xml.rels"];
    const { content, warnings } = await slidesContent(bytesReader(await zipOf(parts)));
    const shown = content.view === "slides" ? content.slides : [];
    expect(shown).toHaveLength(300);
    expect(shown.slice(8, 11).map((entry) => entry.title)).toEqual(["S9", "S10", "S11"]);
    expect(warnings).toEqual([SLIDES_CUT]);
  });
});

describe("reduced copies of large files", () => {
  const picture = new Uint8Array(4096).map((_, index) => (index * 7919) % 251);
  const word: Parts = {
    "[Content_Types].xml": "<Types/>",
    "word/document.xml": `<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>Hello</w:t></w:r></w:p></w:body></w:document>`,
    "word/_rels/document.xml.rels": `<Relationships ${RELS}/>`,
    "word/vmlDrawing1.vml": "<xml/>",
    "word/media/image1.png": picture,
  };

  it("keeps only the markup, read back with matching checksums, and warns that pictures are left out", async () => {
    const view = await largeWordContent(bytesReader(await zipOf(word)));
    expect(view.warnings).toEqual([PICTURES_LEFT_OUT]);
    const copy = await JSZip.loadAsync(view.content.view === "docx" ? view.content.bytes : new Uint8Array(), { checkCRC32: true });
    expect(Object.keys(copy.files).sort()).toEqual(["[Content_Types].xml", "word/_rels/document.xml.rels", "word/document.xml", "word/vmlDrawing1.vml"]);
    expect(await copy.file("word/document.xml")!.async("string")).toBe(word["word/document.xml"]);
  });

  it("gives no warning when nothing was left out", async () => {
    const { "word/media/image1.png": _, ...markup } = word;
    expect((await largeWordContent(bytesReader(await zipOf(markup)))).warnings).toEqual([]);
  });

  it.each([
    ["Word", largeWordContent],
    ["PowerPoint", largeSlidesContent],
  ])("shows a %s file whose markup is larger than allowed as too large", async (_, content) => {
    const declared = patchCentral(await zipOf(word), 24, Math.floor(MAX_UNCOMPRESSED_BYTES / 4) + 1);
    expect(await content(bytesReader(declared))).toEqual({ content: { view: "notice", message: TOO_LARGE }, warnings: [] });
  });

  it("reads a large presentation's slides from its markup", async () => {
    const parts = presentation([slide(shape(["Only text"], "title"))], [0], { "ppt/media/video1.mp4": picture });
    const view = await largeSlidesContent(bytesReader(await zipOf(parts)));
    expect(view.content).toMatchObject({ view: "slides", slides: [{ title: "Only text" }] });
  });
});
