// The build worker: takes one build at a time and answers with the file's bytes, handed over without a copy.
import { runBuildJob, type BuildJob } from "./build-job";
import type { BuildReply } from "./timed-runner";

interface WorkerScope {
  onmessage: ((event: MessageEvent<{ id: number; job: BuildJob }>) => void) | null;
  postMessage(message: BuildReply, transfer?: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;

scope.onmessage = async ({ data }) => {
  try {
    const built = await runBuildJob(data.job);
    // Only a buffer of its own is handed over: a view into a writer's shared pool is copied first.
    const whole = built.bytes.byteOffset === 0 && built.bytes.byteLength === built.bytes.buffer.byteLength;
    const file = whole ? built : { ...built, bytes: built.bytes.slice() };
    scope.postMessage({ id: data.id, ok: true, file }, [file.bytes.buffer as ArrayBuffer]);
  } catch {
    scope.postMessage({ id: data.id, ok: false });
  }
};
