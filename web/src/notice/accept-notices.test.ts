import { describe, expect, it, vi } from "vitest";
import { acceptNotices } from "./accept-notices";

const NOW = new Date("2026-12-31T10:00:00.000Z");

describe("accepting the notices", () => {
  it.each([
    [{ needsNotice: true, needsEula: false }, { notice_accepted_at: NOW.toISOString() }],
    [{ needsNotice: false, needsEula: true }, { eula_accepted_at: NOW.toISOString() }],
    [{ needsNotice: true, needsEula: true }, { notice_accepted_at: NOW.toISOString(), eula_accepted_at: NOW.toISOString() }],
  ])("writes only what was pending on the user's own row: %j", async (pending, fields) => {
    const updateRows = vi.fn(async () => {});
    await acceptNotices({ updateRows }, "user-1", pending, NOW);
    expect(updateRows).toHaveBeenCalledExactlyOnceWith("profiles", "id", "user-1", fields);
  });

  it("writes nothing when nothing is pending", async () => {
    const updateRows = vi.fn(async () => {});
    await acceptNotices({ updateRows }, "user-1", { needsNotice: false, needsEula: false }, NOW);
    expect(updateRows).not.toHaveBeenCalled();
  });
});
