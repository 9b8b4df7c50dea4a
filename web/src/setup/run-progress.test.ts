import { describe, expect, it } from "vitest";
import { applyProgress, startProgress, type RunProgress } from "./run-progress";

const event = (step: string, status: string, done: number, detail: string | null = null) => ({ step, status, done, total: 6, detail });
const statusOf = (progress: RunProgress) => Object.fromEntries(progress.rows.map((row) => [row.step, [row.status, row.detail]]));

describe("the progress display", () => {
  it("follows a run's messages: verified steps, items of a step, and a failure with its last detail", () => {
    const messages = [
      event("connect", "done", 1),
      event("migrations", "active", 1),
      event("migrations", "active", 1, "Migration 1 of 6"),
      event("migrations", "active", 1, "Migration 2 of 6"),
      event("migrations", "failed", 1, "Migration 2 of 6"),
    ];
    const progress = messages.reduce(applyProgress, startProgress("self_hosted"));
    expect(progress).toMatchObject({ done: 1, total: 6 });
    expect(statusOf(progress)).toMatchObject({
      connect: ["done", null],
      migrations: ["failed", "Migration 2 of 6"],
      server_config: ["waiting", null],
    });
  });

  it.each([
    ["a step of another plan", event("create_project", "active", 0)],
    ["an unknown status", event("connect", "started", 0)],
    ["more done than in all", { ...event("connect", "done", 7) }],
    ["a detail that is no text", event("connect", "active", 0, 5 as unknown as string)],
    ["no object", "connect"],
  ])("ignores %s", (_name, message) => {
    const before = startProgress("self_hosted");
    expect(applyProgress(before, message)).toBe(before);
  });

  it("clears a step's detail once it is done", () => {
    const progress = [event("migrations", "active", 1, "Migration 6 of 6"), event("migrations", "done", 2)].reduce(
      applyProgress,
      startProgress("supabase_cloud_existing"),
    );
    expect(statusOf(progress).migrations).toEqual(["done", null]);
  });
});
