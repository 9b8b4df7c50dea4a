import { describe, expect, it } from "vitest";
import { DEFAULT_SESSION_SETTINGS, readSessionSettings, UPLOAD_TYPES } from "./session-settings";

describe("the session policy", () => {
  it("takes the values in range and keeps the default for each one outside", () => {
    const policy = { idleTimeoutMin: 30, sessionMaxHours: 168, allowCopy: true, allowedTypes: ["pdf", "exe", "csv"], uploadMaxMb: 1_024 };
    expect(readSessionSettings(policy)).toEqual({ ...policy, allowedTypes: ["pdf", "csv"] });
    const outside = { idleTimeoutMin: 1_441, sessionMaxHours: 0, allowCopy: "true", allowedTypes: "pdf", uploadMaxMb: -5 };
    expect(readSessionSettings(outside)).toEqual(DEFAULT_SESSION_SETTINGS);
  });

  it.each([null, "policy", [], { idleTimeoutMin: Number.NaN }])("gives the defaults for the answer %j", (answer) => {
    expect(readSessionSettings(answer)).toEqual({ ...DEFAULT_SESSION_SETTINGS, allowedTypes: UPLOAD_TYPES });
  });
});
