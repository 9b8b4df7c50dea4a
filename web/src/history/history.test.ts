import { describe, expect, it, vi } from "vitest";
import type { TableRead } from "../server/paged-read";
import { groupByDay, readPrompts, readUploads } from "./history";

const prompt = (id: string, createdAt: string) => ({ id, prompt: `question ${id}`, createdAt });

describe("prompts by day", () => {
  it("groups newest-first prompts by their day in India, which turns at 18:30 UTC", () => {
    const days = groupByDay([
      prompt("d", "2026-12-31T18:31:00Z"),
      prompt("c", "2026-12-31T18:29:00Z"),
      prompt("b", "2026-12-31T01:00:00+05:30"),
      prompt("a", "2026-12-30T18:29:59Z"),
    ]);
    expect(days.map((day) => [day.day, day.label, day.prompts.map((p) => p.id)])).toEqual([
      ["2027-01-01", "1 January 2027", ["d"]],
      ["2026-12-31", "31 December 2026", ["c", "b"]],
      ["2026-12-30", "30 December 2026", ["a"]],
    ]);
  });
});

describe("history pages", () => {
  const client = (rows: unknown[]) => ({ readRange: vi.fn(async (_read: TableRead, _from: number, _to: number) => rows) });

  it("reads the user's own uploads 50 at a time, newest first, searching name, reason and description", async () => {
    const upload = {
      id: "u1", file_name: "report.pdf", size_bytes: 10, sha256: "a".repeat(64), storage_path: "x/u1/report.pdf",
      reason: "Audit", description: null, created_at: "2026-12-31T10:00:00Z",
    };
    const full = client(Array.from({ length: 50 }, () => upload));
    const page = await readUploads(full, "user-1", 2, "  q3 report ");
    expect(page.more).toBe(true);
    expect(page.entries[0]).toMatchObject({ fileName: "report.pdf", reason: "Audit", description: "" });
    const [read, from, to] = full.readRange.mock.calls[0]!;
    expect([from, to]).toEqual([100, 149]);
    expect(read).toMatchObject({
      table: "upload_log",
      order: [{ column: "created_at", ascending: false }, { column: "id", ascending: false }],
      filters: [{ column: "user_id", operator: "eq", value: "user-1" }, { column: "status", operator: "eq", value: "confirmed" }],
      search: { columns: ["file_name", "reason", "description"], text: "q3 report" },
    });

    const short = client([upload, { ...upload, size_bytes: "10" }]);
    expect(await readUploads(short, "user-1", 0, "")).toMatchObject({ more: false, entries: [{ id: "u1" }] });
    expect(short.readRange.mock.calls[0]![0].search).toBeUndefined();
  });

  it("reads the user's own prompts, searching the prompt text", async () => {
    const reader = client([{ id: "p1", prompt: "What is GST?", created_at: "2026-12-31T10:00:00Z" }, { id: "p2" }]);
    const page = await readPrompts(reader, "user-1", 0, "gst");
    expect(page).toEqual({ more: false, entries: [{ id: "p1", prompt: "What is GST?", createdAt: "2026-12-31T10:00:00Z" }] });
    expect(reader.readRange.mock.calls[0]![0]).toMatchObject({
      table: "prompt_log",
      filters: [{ column: "user_id", operator: "eq", value: "user-1" }],
      search: { columns: ["prompt"], text: "gst" },
    });
  });
});
