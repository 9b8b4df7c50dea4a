import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { SlidesView } from "./SlidesView";

const text = (html: string) => {
  const root = document.createElement("div");
  root.innerHTML = html;
  return [...root.querySelectorAll("h3, li, p")].map((node) => node.textContent);
};

describe("slides view", () => {
  it("shows each slide's number, title, bullets and notes, and the footer once", () => {
    const html = renderToStaticMarkup(
      <SlidesView
        footer="Company • Finance"
        slides={[
          { number: 1, title: "Budget", bullets: ["Costs fall", "Item | Cost"], notes: "Speak slowly" },
          { number: 2, title: "", bullets: [], notes: "" },
        ]}
      />,
    );
    expect(text(html)).toEqual(["Footer on every slide: Company • Finance", "Slide 1: Budget", "Costs fall", "Item | Cost", "Notes: Speak slowly", "Slide 2"]);
  });

  it("says so when there are no slides", () => {
    expect(text(renderToStaticMarkup(<SlidesView slides={[]} footer="" />))).toEqual(["This presentation has no slides."]);
  });
});
