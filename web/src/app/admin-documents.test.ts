import { describe, expect, it } from "vitest";
import { adminTableDocuments } from "./admin-documents";
import { DEFAULT_BRANDING } from "./branding";

describe("the administration table documents", () => {
  it("lays a table out as a PDF, and makes no workbook yet", async () => {
    const build = adminTableDocuments(() => DEFAULT_BRANDING);
    const pdf = await build("pdf", "Logins", ["Time", "User"], [["2026-01-01T10:00:00Z", "asha"]]);
    expect(new TextDecoder().decode(pdf.subarray(0, 5))).toBe("%PDF-");
    await expect(build("xlsx", "Logins", ["Time"], [])).rejects.toMatchObject({ code: "NOT_ALLOWED" });
  });
});
