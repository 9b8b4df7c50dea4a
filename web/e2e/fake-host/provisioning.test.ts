import { describe, expect, it } from "vitest";
import { FakeHost } from "./fake-host";
import { newSetupRecord } from "./provisioning";

// The runner's progress and state as the host gives them, since the wizard's tests stand on them.

const DOCUMENT = "document-1";
const PROGRESS = { __cvaChannel: 1 };
const SELF_HOSTED = { kind: "self_hosted", serverUrl: "https://db.acme.example", serviceKey: "k".repeat(24), clientSlug: "acme" };
const CLOUD = { kind: "supabase_cloud", organizationSlug: "acme-org", projectName: "Acme AI", clientSlug: "acme" };

async function run(host: FakeHost, target: unknown) {
  const answer = await host.answer(DOCUMENT, "provision_run", { args: { target, onProgress: PROGRESS } });
  return { answer, events: answer.messages.map((sent) => sent.message as Record<string, unknown>) };
}

const statuses = (events: Record<string, unknown>[]) => events.map((event) => `${event.step}:${event.status}`);

describe("the fake host's provisioning run", () => {
  it("sends only done events on a second run with the same target, and answers the same server", async () => {
    const host = new FakeHost({ setupState: newSetupRecord() });
    const first = await run(host, SELF_HOSTED);
    const second = await run(host, SELF_HOSTED);
    expect(second.answer).toMatchObject({ ok: true, value: first.answer.ok ? first.answer.value : null });
    expect(second.events.every((event) => event.status === "done")).toBe(true);
    expect(second.events.map((event) => event.done)).toEqual([1, 2, 3, 4, 5, 6]);
  });

  it("fails a step with the detail of its last active event, and a rerun repeats only what was not finished", async () => {
    const host = new FakeHost({ setupState: newSetupRecord() });
    host.provisioning.script.failAt = { step: "migrations", code: "SUPABASE_UNREACHABLE", afterItems: 2 };
    const failed = await run(host, SELF_HOSTED);
    expect(failed.answer).toMatchObject({ ok: false, error: "SUPABASE_UNREACHABLE" });
    expect(failed.events.at(-1)).toEqual({ step: "migrations", status: "failed", done: 1, total: 6, detail: expect.stringMatching(/^Migration 2 of \d+$/) });
    const rerun = await run(host, SELF_HOSTED);
    expect(statuses(rerun.events).slice(0, 3)).toEqual(["connect:done", "migrations:active", "migrations:active"]);
    expect(host.provisioning.record?.completedSteps).toHaveLength(6);
  });

  it("refuses a cloud run without stored access before any event, and a target of the wrong form", async () => {
    const host = new FakeHost({ setupState: newSetupRecord() });
    expect(await run(host, CLOUD)).toEqual({ answer: { ok: false, error: "SUPABASE_ACCESS_NEEDED", messages: [] }, events: [] });
    expect((await run(host, { ...SELF_HOSTED, serviceKey: "short" })).answer).toMatchObject({ ok: false, error: "INVALID_CODE" });
    expect((await run(host, { ...SELF_HOSTED, clientSlug: "-acme" })).answer).toMatchObject({ ok: false, error: "INVALID_CODE" });
  });

  it("ends a cancelled run before its next step with a failed event of that step", async () => {
    const host = new FakeHost({ setupState: newSetupRecord() });
    host.provisioning.script.stepMs = 30;
    const running = run(host, SELF_HOSTED);
    await new Promise((resolve) => setTimeout(resolve, 10));
    await host.answer(DOCUMENT, "provision_oauth_cancel");
    const { answer, events } = await running;
    expect(answer).toMatchObject({ ok: false, error: "CANCELLED" });
    expect(statuses(events)).toEqual(["connect:active", "connect:done", "migrations:failed"]);
  });

  it("makes the state at the first mark, taking the credential held in memory, and never moves the step back", async () => {
    const host = new FakeHost();
    await host.answer(DOCUMENT, "provision_use_access_token", { args: { token: `sbp_${"a1".repeat(20)}` } });
    await host.answer(DOCUMENT, "provision_mark_step", { args: { wizardStep: 3 } });
    await host.answer(DOCUMENT, "provision_mark_step", { args: { wizardStep: 2 } });
    expect(host.provisioning.record).toMatchObject({ wizardStep: 3, provider: "supabase_cloud", completedSteps: ["supabase_access"] });
    expect((await host.answer(DOCUMENT, "provision_mark_step", { args: { wizardStep: 4, adminUsername: "-admin" } })).ok).toBe(false);
  });
});
