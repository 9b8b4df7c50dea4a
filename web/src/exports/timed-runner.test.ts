import { describe, expect, it } from "vitest";
import type { BuildJob } from "./build-job";
import { createTimedRunner, type BuildReply, type BuildWorker } from "./timed-runner";

const JOB = { kind: "answer", title: "t" } as unknown as BuildJob;
const FILE = { bytes: new Uint8Array([1]), title: "t" };

/** A worker that answers each build as `answer` says: a reply, an error, or nothing at all. */
function scriptedWorker(answer: (id: number) => BuildReply | "error" | "silent") {
  const worker: BuildWorker & { terminated: boolean; posted: number } = {
    onmessage: null,
    onerror: null,
    terminated: false,
    posted: 0,
    postMessage(message) {
      worker.posted += 1;
      const { id } = message as { id: number };
      const reply = answer(id);
      setTimeout(() => {
        if (reply === "error") worker.onerror?.(new Error("boom"));
        else if (reply !== "silent") worker.onmessage?.({ data: reply });
      }, 1);
    },
    terminate() {
      worker.terminated = true;
    },
  };
  return worker;
}

describe("builds in a worker under a time limit", () => {
  it("keeps a worker that answered for the next build and ignores replies to other builds", async () => {
    const workers: ReturnType<typeof scriptedWorker>[] = [];
    const run = createTimedRunner(() => {
      const worker = scriptedWorker((id) => {
        setTimeout(() => worker.onmessage?.({ data: { id: id + 100, ok: false } }), 0);
        return { id, ok: true, file: FILE };
      });
      workers.push(worker);
      return worker;
    }, 1_000);
    await expect(Promise.all([run(JOB), run(JOB)])).resolves.toEqual([FILE, FILE]);
    expect(workers).toHaveLength(1);
    expect(workers[0]).toMatchObject({ posted: 2, terminated: false });
  });

  it.each([
    ["runs past its limit", "silent", "timed-out", true],
    ["breaks its worker", "error", "failed", true],
    ["reports a failed build", "failed", "failed", false],
  ] as const)("rejects a build that %s", async (_name, behaviour, reason, replaced) => {
    const workers: ReturnType<typeof scriptedWorker>[] = [];
    let first = true;
    const run = createTimedRunner(() => {
      const misbehaves = first;
      first = false;
      const worker = scriptedWorker((id) =>
        !misbehaves ? { id, ok: true, file: FILE } : behaviour === "failed" ? { id, ok: false } : behaviour,
      );
      workers.push(worker);
      return worker;
    }, 30);
    await expect(run(JOB)).rejects.toMatchObject({ name: "BuildFailed", reason });
    expect(workers[0].terminated).toBe(replaced);
    if (replaced) {
      await expect(run(JOB)).resolves.toEqual(FILE);
      expect(workers).toHaveLength(2);
    }
  });
});
