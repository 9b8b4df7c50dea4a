import { beforeEach, describe, expect, it } from "vitest";
import { BRANDING_KEY, DEFAULT_BRANDING, readCachedBranding, writeCachedBranding } from "./branding";

const VALID = {
  companyName: "Acme Pharma",
  appDisplayName: "Acme AI",
  logoDataUrl: "data:image/png;base64,iVBORw0KGgo",
  logoVersion: 3,
  version: "1.0.0",
};

describe("the cached branding record", () => {
  beforeEach(() => localStorage.clear());

  it("reads a valid record with the running version", () => {
    localStorage.setItem(BRANDING_KEY, JSON.stringify(VALID));
    expect(readCachedBranding()).toEqual({ ...VALID, version: "1.1.0" });
  });

  it.each([
    ["no record", null],
    ["text that is not JSON", "{"],
    ["a logo that is not a PNG data address", JSON.stringify({ ...VALID, logoDataUrl: "data:image/jpeg;base64,xx" })],
    ["a version number given as text", JSON.stringify({ ...VALID, logoVersion: "3" })],
    ["a missing company name", JSON.stringify({ ...VALID, companyName: undefined })],
  ])("counts %s as absent", (_name, stored) => {
    if (stored !== null) localStorage.setItem(BRANDING_KEY, stored);
    expect(readCachedBranding()).toBeNull();
  });

  it("writes what it reads back", () => {
    writeCachedBranding({ ...DEFAULT_BRANDING, appDisplayName: "Acme AI" });
    expect(readCachedBranding()?.appDisplayName).toBe("Acme AI");
  });
});
