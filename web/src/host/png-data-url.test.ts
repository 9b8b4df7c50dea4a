import { describe, expect, it } from "vitest";
import { pngDataUrlToBase64Url } from "./png-data-url";

describe("PNG data addresses for the host", () => {
  it.each([
    ["data:image/png;base64,iVBORw0K+/8=", "iVBORw0K-_8"],
    ["data:image/png;base64,iVBORw0KGgo", "iVBORw0KGgo"],
    ["data:image/jpeg;base64,/9j/4AAQ", null],
    ["data:image/png,raw", null],
    ["data:image/png;base64,", null],
    ["data:image/png;base64,not base64!", null],
    ["https://example.test/logo.png", null],
  ])("%s", (dataUrl, expected) => {
    expect(pngDataUrlToBase64Url(dataUrl)).toBe(expected);
  });
});
