import { describe, expect, it } from "vitest";
import { isNewerVersion } from "./version-compare";

describe("version comparison", () => {
  it.each([
    ["1.1.1", true],
    ["1.2.0", true],
    ["1.10.0", true],
    ["2.0.0-beta.1", true],
    ["1.1.1+build.7", true],
    ["1.1.0", false],
    ["1.1.0-rc.2", false],
    ["1.0.9", false],
    ["0.99.99", false],
    ["1.2", false],
    ["v1.2.0", false],
    ["1.2.0.0", false],
    ["1.1234567890.0", false],
    ["", false],
  ])("%s is newer than 1.1.0: %s", (candidate, newer) => {
    expect(isNewerVersion(candidate, "1.1.0")).toBe(newer);
  });
});
