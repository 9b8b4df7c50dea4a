import { createHash } from 'node:crypto';
import { isSuccess, readObject, rpc } from './platform.js';

// The server's own check that the stored bytes of an upload are the ones the page registered: the object is
// read back and hashed. A large file takes a while, so the check runs beside the requests that ask about it.

export interface StoredUpload {
  uploadId: string;
  path: string;
  sizeBytes: number;
  sha256: string;
}

export type CheckOutcome = 'matched' | 'damaged' | 'failed';

interface Check {
  checkedBytes: number;
  outcome: Promise<CheckOutcome>;
  finished: CheckOutcome | null;
}

const running = new Map<string, Check>();

async function hashStored(upload: StoredUpload, check: Check): Promise<CheckOutcome> {
  const response = await readObject('uploads', upload.path);
  // A missing object was never stored whole: nothing the page sent can be trusted.
  if (response.status === 400 || response.status === 404) {
    await response.body?.cancel();
    return 'damaged';
  }
  if (!response.ok || !response.body) return 'failed';
  const hash = createHash('sha256');
  const reader = response.body.getReader();
  for (let piece = await reader.read(); !piece.done; piece = await reader.read()) {
    hash.update(piece.value);
    check.checkedBytes += piece.value.length;
    if (check.checkedBytes > upload.sizeBytes) {
      await reader.cancel();
      return 'damaged';
    }
  }
  return check.checkedBytes === upload.sizeBytes && hash.digest('hex') === upload.sha256 ? 'matched' : 'damaged';
}

// The running check of an upload, started when none runs. The outcome is recorded before it is told; a check
// that could not read the object ends as "failed" and the next request starts it again.
export function fingerprintCheck(upload: StoredUpload): Check {
  const existing = running.get(upload.uploadId);
  if (existing) return existing;
  const check: Check = { checkedBytes: 0, outcome: Promise.resolve('failed'), finished: null };
  check.outcome = hashStored(upload, check)
    .catch((): CheckOutcome => 'failed')
    .then(async (outcome) => {
      if (outcome !== 'failed') {
        const recorded = await rpc('svc_upload_checked', { p_upload_id: upload.uploadId, p_matched: outcome === 'matched' });
        if (!isSuccess(recorded)) outcome = 'failed';
      }
      check.finished = outcome;
      running.delete(upload.uploadId);
      return outcome;
    })
    .catch((): CheckOutcome => {
      running.delete(upload.uploadId);
      return 'failed';
    });
  running.set(upload.uploadId, check);
  // The edge runtime keeps a worker alive for work it was told of, after the answer has gone.
  (globalThis as { EdgeRuntime?: { waitUntil(work: Promise<unknown>): void } }).EdgeRuntime?.waitUntil(check.outcome);
  return check;
}

// The check's outcome when it ends within `ms`, else null while it still runs.
export function outcomeWithin(check: Check, ms: number): Promise<CheckOutcome | null> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), ms);
    void check.outcome.then((outcome) => {
      clearTimeout(timer);
      resolve(outcome);
    });
  });
}
