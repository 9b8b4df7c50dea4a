// Builds run in a worker under a time limit: a build that runs too long is stopped with its worker.
import type { BuildJob, BuiltFile } from "./build-job";

/** What the runner needs of a worker; a module worker is one. */
export interface BuildWorker {
  postMessage(message: unknown): void;
  terminate(): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export type BuildReply = { id: number; ok: true; file: BuiltFile } | { id: number; ok: false };

export type BuildRunner = (job: BuildJob) => Promise<BuiltFile>;

export class BuildFailed extends Error {
  constructor(readonly reason: "failed" | "timed-out") {
    super(reason);
    this.name = "BuildFailed";
  }
}

/**
 * One worker, kept for later builds so the libraries load once; builds run one after another, each with its
 * own time limit from the moment it starts. A worker that overran or broke is ended and replaced.
 */
export function createTimedRunner(createWorker: () => BuildWorker, limitMs: number): BuildRunner {
  let worker: BuildWorker | null = null;
  let nextId = 1;
  let queue: Promise<unknown> = Promise.resolve();

  const runOne = (job: BuildJob) =>
    new Promise<BuiltFile>((resolve, reject) => {
      const current = (worker ??= createWorker());
      const id = nextId++;
      const finish = (outcome: BuiltFile | BuildFailed, keepWorker: boolean) => {
        clearTimeout(timer);
        current.onmessage = null;
        current.onerror = null;
        if (!keepWorker) {
          current.terminate();
          if (worker === current) worker = null;
        }
        if (outcome instanceof BuildFailed) reject(outcome);
        else resolve(outcome);
      };
      const timer = setTimeout(() => finish(new BuildFailed("timed-out"), false), limitMs);
      current.onmessage = ({ data }) => {
        const reply = data as BuildReply;
        if (reply?.id !== id) return;
        finish(reply.ok ? reply.file : new BuildFailed("failed"), true);
      };
      current.onerror = () => finish(new BuildFailed("failed"), false);
      try {
        current.postMessage({ id, job });
      } catch {
        finish(new BuildFailed("failed"), false);
      }
    });

  return (job) => {
    const run = queue.then(() => runOne(job));
    queue = run.catch(() => undefined);
    return run;
  };
}
