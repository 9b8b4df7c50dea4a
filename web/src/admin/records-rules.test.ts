import { describe, expect, it } from "vitest";
import {
  deletionFilterProblem, displayNameProblem, holdProblem, logoProblem, noticeProblem, retentionProblem, securityProblem,
  type SecuritySettings,
} from "./records-rules";

const SECURITY: SecuritySettings = {
  lockoutThreshold: 5, idleTimeoutMin: 15, sessionMaxHours: 12, allowCopy: false, uploadMaxMb: 50,
  allowedTypes: ["pdf", "txt"], adminApprovedPcsOnly: false,
};

/** A PNG header of the given size in pixels, padded to `bytes`. */
function png(width: number, height: number, bytes = 64): Uint8Array {
  const data = new Uint8Array(bytes);
  data.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  new DataView(data.buffer).setUint32(16, width);
  new DataView(data.buffer).setUint32(20, height);
  return data;
}

describe("records and appearance rules", () => {
  it.each<[string, Partial<SecuritySettings>, string | null]>([
    ["the defaults", {}, null],
    ["an idle time-out equal to the session maximum", { idleTimeoutMin: 720 }, null],
    ["an idle time-out past the session maximum", { idleTimeoutMin: 721 }, "The idle time-out may be at most the session maximum."],
    ["a lockout threshold of 21", { lockoutThreshold: 21 }, "The lockout threshold must be a whole number from 3 to 20."],
    ["a session of 73 hours", { sessionMaxHours: 73 }, "The session maximum in hours must be a whole number from 1 to 72."],
    ["an upload limit of 1,025 MB", { uploadMaxMb: 1_025 }, "The upload limit in MB must be a whole number from 1 to 1,024."],
    ["no upload types", { allowedTypes: [] }, "Choose 1 to 8 different file types."],
    ["a type twice", { allowedTypes: ["pdf", "pdf"] }, "Choose 1 to 8 different file types."],
    ["an unknown type", { allowedTypes: ["exe"] }, "Choose 1 to 8 different file types."],
    ["an empty lockout field", { lockoutThreshold: null }, "Enter the lockout threshold."],
  ])("security settings: %s", (_, change, problem) => {
    expect(securityProblem({ ...SECURITY, ...change })).toBe(problem);
  });

  it.each<[number | null, number | null, boolean]>([[30, 0, true], [29, 0, false], [36_500, 3_650, true], [365, 3_651, false], [365, null, false]])(
    "retention of %s and %s days is allowed: %s", (log, answers, allowed) => {
      expect(retentionProblem(log, answers) === null).toBe(allowed);
    });

  it("holds and deletions take only their keys and times that follow each other", () => {
    expect(holdProblem(["login_events"], { after: "2026-01-01T00:00:00+05:30" }, "Dispute")).toBeNull();
    expect(holdProblem([], {}, "Dispute")).toBe("Choose 1 to 8 different record kinds.");
    expect(holdProblem(["profiles"], {}, "Dispute")).toBe("Choose 1 to 8 different record kinds.");
    expect(holdProblem(["prompt_log"], {}, "ab")).toBe("A reason needs at least 3 characters.");
    expect(holdProblem(["prompt_log"], { after: "2026-02-01T00:00:00Z", before: "2026-01-01T00:00:00Z" }, "Dispute")).toBe("before must be later than after");
    expect(holdProblem(["prompt_log"], { before: "2026-02-01T00:00:00" }, "Dispute")).toBe("before must be a date and time with its offset.");
    expect(deletionFilterProblem("notifications", { userId: "u" })).toBe("filter key not for this table");
    expect(deletionFilterProblem("notifications", { before: "2026-02-01T00:00:00Z" })).toBeNull();
    expect(deletionFilterProblem("prompt_log", { ids: [] })).toBe("Name 1 to 1,000 records.");
  });

  it.each<[string, boolean]>([
    ["Corvane AI", true], ["A&B (Plant-2)", true], ["सहायक", true], ["సహాయం AI", true], ["Tata's", true],
    ["A", false], ["x".repeat(31), false], [" Lead", false], ["Lead ", false], ["AI_Desk", false], ["...", false],
    ["con", false], ["Com1.app", false], ["LPT9", false], ["Console", true], ["COM10", true],
  ])("the display name %j is allowed: %s", (name, allowed) => {
    expect(displayNameProblem(name) === null).toBe(allowed);
  });

  it("takes a logo that is a PNG of 512 pixels or more within 2 MB", () => {
    expect(logoProblem(png(512, 512))).toBeNull();
    expect(logoProblem(png(512, 511))).toBe("The logo must be at least 512 by 512 pixels.");
    expect(logoProblem(png(1024, 1024, 2_097_153))).toBe("The logo may be at most 2 MB.");
    expect(logoProblem(png(1024, 1024, 2_097_152))).toBeNull();
    const jpeg = png(1024, 1024);
    jpeg[0] = 0xff;
    expect(logoProblem(jpeg)).toBe("The logo must be a PNG image.");
    expect(logoProblem(new Uint8Array(10))).toBe("The logo must be a PNG image.");
  });

  it("takes a notice with a title, a body and an end in the future", () => {
    const now = new Date("2026-06-01T10:00:00Z");
    const notice = { title: "Closed", body: "Friday", domainId: null, expiresAt: null };
    expect(noticeProblem(notice, now)).toBeNull();
    expect(noticeProblem({ ...notice, body: " \r\n " }, now)).toBe("Enter the notice.");
    expect(noticeProblem({ ...notice, body: "x".repeat(2_000) }, now)).toBeNull();
    expect(noticeProblem({ ...notice, body: "x".repeat(2_001) }, now)).toBe("The notice may have at most 2000 characters.");
    expect(noticeProblem({ ...notice, expiresAt: "2026-06-01T10:00:00Z" }, now)).toBe("The end of the notice must lie in the future.");
  });
});
