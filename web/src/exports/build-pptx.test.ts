import JSZip from "jszip";
import { describe, expect, it } from "vitest";
import { buildPptx, slidePieces } from "./build-pptx";
import { makeExportContext } from "./export-context";

const PNG =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAgH/eL9GtQAAAABJRU5ErkJggg==";

/** Each slide's text runs, in order, and the notes and layout names, read from the package itself. */
async function readSlides(bytes: Uint8Array) {
  const zip = await JSZip.loadAsync(bytes);
  const number = (name: string) => Number(/(\d+)\.xml$/.exec(name)?.[1]);
  const texts = async (pattern: RegExp) =>
    Promise.all(
      zip.file(pattern).sort((a, b) => number(a.name) - number(b.name)).map(async (file) =>
        [...(await file.async("string")).matchAll(/<a:t>([^<]*)<\/a:t>/g)].map((match) => match[1]),
      ),
    );
  const layouts = await Promise.all(zip.file(/^ppt\/slideLayouts\/slideLayout\d+\.xml$/).map((f) => f.async("string")));
  return {
    slides: await texts(/^ppt\/slides\/slide\d+\.xml$/),
    notes: await texts(/^ppt\/notesSlides\/notesSlide\d+\.xml$/),
    layoutNames: layouts.map((xml) => /<p:cSld name="([^"]*)"/.exec(xml)?.[1]),
    master: layouts.find((xml) => xml.includes('name="CVA_CONTENT"')) ?? "",
    presentation: await zip.file("ppt/presentation.xml")!.async("string"),
    theme: await zip.file(/^ppt\/theme\/theme1\.xml$/)[0].async("string"),
    media: zip.file(/^ppt\/media\//).length,
  };
}

describe("PowerPoint presentations", () => {
  it("reads back with a title slide, the stamped master, split bullets and notes", async () => {
    const { context } = makeExportContext({
      answerText: "", companyName: "Acme Pharma", domainName: "Quality", userDisplayName: "Asha Rao",
      date: "05-01-2026", logoDataUrl: PNG, font: "Georgia",
    });
    const bullets = Array.from({ length: 10 }, (_, index) => `Step ${index + 1}`);
    const bytes = await buildPptx(
      [{ title: "Line clearance", bullets, notes: "Say why each step matters." }, { title: "Questions" }],
      "Clearance training",
      context,
    );
    const read = await readSlides(bytes);
    expect(read.slides[0]).toEqual([
      "Clearance training", "Acme Pharma", "Quality • Asha Rao • 05-01-2026", "AI-assisted draft — review before use",
    ]);
    expect(read.slides.slice(1).map((texts) => texts.filter((text) => !text.includes("•")))).toEqual([
      // The slide number closes each content slide.
      ["Line clearance", ...bullets.slice(0, 8), "2"],
      ["Line clearance (continued)", "Step 9", "Step 10", "3"],
      ["Questions", "4"],
    ]);
    const notes = read.notes.map((texts) => texts.join(" "));
    expect(notes.filter((text) => text.includes("Say why each step matters."))).toHaveLength(1);
    expect(read.layoutNames).toContain("CVA_CONTENT");
    expect(read.master).toContain("Acme Pharma • Quality • Asha Rao • 05-01-2026 • AI-assisted draft — review before use");
    expect(read.master).toContain('type="sldNum"');
    // 16:9 wide layout, 13.333 × 7.5 in.
    expect(read.presentation).toMatch(/<p:sldSz cx="12192000" cy="6858000"/);
    expect(read.theme).toMatch(/<a:majorFont><a:latin typeface="Georgia"/);
    expect(read.media).toBeGreaterThan(0);
  });

  it.each([
    ["four short bullets", ["a", "b", "c", "d"], [22]],
    ["five bullets", ["a", "b", "c", "d", "e"], [18]],
    ["seven bullets", Array(7).fill("x"), [16]],
    ["bullets over 900 characters", ["x".repeat(500), "y".repeat(500)], [18, 18]],
    ["no bullets", [], [22]],
  ])("sizes %s", (_name, bullets, sizes) => {
    expect(slidePieces([{ title: "T", bullets }]).map((piece) => piece.fontSize)).toEqual(sizes);
  });
});
