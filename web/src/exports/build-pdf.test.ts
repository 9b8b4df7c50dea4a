import { afterEach, describe, expect, it, vi } from "vitest";
import { isWindows1252Printable, loadPdfEngine } from "./build-pdf";

describe("the PDF engine", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each(["https://intranet.example/logo.png", "http://127.0.0.1:9/x.png"])("reaches no address, not even %s", async (address) => {
    const fetch = vi.fn(async () => new Response(new Uint8Array(8)));
    vi.stubGlobal("fetch", fetch);
    const engine = await loadPdfEngine();
    const made = engine.createPdf({ images: { logo: address }, content: [{ image: "logo", width: 10 }] }).getBuffer();
    await expect(made).rejects.toThrow();
    expect(fetch).not.toHaveBeenCalled();
  });

  it.each([
    ["AI-assisted draft — review before use • 5 €", true],
    ["Prüfplan ÿ", true],
    ["Δ delta", false],
    ["✓", false],
    ["\u0081", false],
  ])("sets %j in a standard font: %s", (text, standard) => {
    expect(isWindows1252Printable(text)).toBe(standard);
  });
});
