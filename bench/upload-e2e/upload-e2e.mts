// One 1 GiB file to the stand-in's tus endpoint, end to end as the page sends it (the host's upload_hash, then
// the page's resumable-upload client reading 6 MiB pieces through the host's upload_read), against curl sending
// the same file to the same endpoint in one streamed PATCH; the page's client reading the file in Node shows
// what the host's reads add. The variants take turns; prints medians and the ratios to curl.
// Run by bench/upload_e2e_bench.sh, which starts the stand-in, makes the file and builds the host pipe.
import { spawn, spawnSync, type ChildProcessWithoutNullStreams } from "node:child_process";
import { randomUUID } from "node:crypto";
import { statSync } from "node:fs";
import { open } from "node:fs/promises";
import { readRange, type RangedReader } from "../../web/src/host/ranged-reader";
import { createBackendFetch, createBackendOrigin } from "../../web/src/server/backend-fetch";
import { uploadResumable } from "../../web/src/server/resumable-upload";

const [backendUrl, publishableKey, secretKey, file, pipeBinary, roundsText] = process.argv.slice(2);
if (!backendUrl || !publishableKey || !secretKey || !file || !pipeBinary) {
  console.error("usage: upload-e2e.mts <backendUrl> <publishableKey> <secretKey> <file> <upload_host_pipe> [rounds]");
  process.exit(2);
}
const rounds = Number(roundsText ?? 3);
const size = statSync(file).size;
const MIB = 1_048_576;
const SIGN = `${backendUrl}/storage/v1/upload/resumable/sign`;

/** The host's answers, read off the pipe in order; pieces are joined once, when a whole answer is there. */
class HostPipe {
  private readonly child: ChildProcessWithoutNullStreams;
  private chunks: Buffer[] = [];
  private length = 0;
  private waiting: (() => void) | null = null;

  constructor() {
    this.child = spawn(pipeBinary!, [file!]);
    this.child.stdout.on("data", (chunk: Buffer) => {
      this.chunks.push(chunk);
      this.length += chunk.length;
      this.waiting?.();
    });
    this.child.stderr.pipe(process.stderr);
  }

  /** The first `count` bytes once `count(head)` names how many make one answer (0: not known yet). */
  private async take(count: (head: Buffer) => number): Promise<Buffer> {
    for (;;) {
      // A read's answer is told by its first byte; only a short text answer may need the pieces joined.
      let wanted = this.chunks[0] ? count(this.chunks[0]) : 0;
      if (wanted === 0 && this.chunks.length > 1) wanted = count(this.joined());
      if (wanted > 0 && this.length >= wanted) {
        const all = this.joined();
        this.chunks = all.length > wanted ? [all.subarray(wanted)] : [];
        this.length -= wanted;
        return all.subarray(0, wanted);
      }
      await new Promise<void>((resolve) => (this.waiting = resolve));
    }
  }

  private joined(): Buffer {
    if (this.chunks.length > 1) this.chunks = [Buffer.concat(this.chunks)];
    return this.chunks[0]!;
  }

  async hash(): Promise<string> {
    this.child.stdin.write("hash\n");
    const line = (await this.take((b) => b.indexOf(10) + 1)).toString().trim();
    if (!/^[0-9a-f]{64}$/.test(line)) throw new Error(`hash failed: ${line}`);
    return line;
  }

  async read(offset: number, length: number): Promise<Uint8Array> {
    this.child.stdin.write(`read ${offset} ${length}\n`);
    const answer = await this.take((b) => (b[0] === 0x2b ? length + 1 : b.indexOf(10) + 1));
    if (answer[0] !== 0x2b) throw new Error(`read failed: ${answer.toString().trim()}`);
    return answer.subarray(1);
  }

  close(): void {
    this.child.stdin.end();
  }
}

async function signedToken(objectName: string): Promise<string> {
  const answer = await fetch(`${backendUrl}/storage/v1/object/upload/sign/uploads/${objectName}`, {
    method: "POST",
    headers: { apikey: secretKey!, authorization: `Bearer ${secretKey}` },
  });
  if (!answer.ok) throw new Error(`signing failed: ${answer.status}`);
  return ((await answer.json()) as { token: string }).token;
}

/** Each round's object goes once measured, so the rounds do not fill the disk. */
async function remove(objectName: string): Promise<void> {
  await fetch(`${backendUrl}/storage/v1/object/uploads`, {
    method: "DELETE",
    headers: { apikey: secretKey!, authorization: `Bearer ${secretKey}`, "content-type": "application/json" },
    body: JSON.stringify({ prefixes: [objectName] }),
  });
}

/** The page's tus client sending the file to a new object, its pieces read by `readPiece`; the time it took. */
async function pageUpload(readPiece: (offset: number, length: number) => Promise<Uint8Array>): Promise<number> {
  const objectName = `bench/${randomUUID()}/file.pdf`;
  const signed = await signedToken(objectName);
  const origin = createBackendOrigin();
  origin.allow(backendUrl!);
  const started = performance.now();
  await uploadResumable({ backendUrl: backendUrl!, publishableKey: publishableKey! }, createBackendFetch(origin), {
    signedToken: signed,
    bucketName: "uploads",
    objectName,
    contentType: "application/pdf",
    size,
    readPiece,
  });
  const ms = performance.now() - started;
  await remove(objectName);
  return ms;
}

async function pagePath(): Promise<{ hashMs: number; uploadMs: number }> {
  const host = new HostPipe();
  try {
    const started = performance.now();
    await host.hash();
    const hashMs = performance.now() - started;
    const reader: RangedReader = { sizeBytes: size, read: (offset, length) => host.read(offset, length) };
    return { hashMs, uploadMs: await pageUpload((offset, length) => readRange(reader, offset, length)) };
  } finally {
    host.close();
  }
}

/** The page's tus client alone, its pieces read from the file in Node: what the host's reads add shows beside it. */
async function fileReadPath(): Promise<number> {
  const handle = await open(file!, "r");
  try {
    return await pageUpload(async (offset, length) => {
      const bytes = new Uint8Array(length);
      const { bytesRead } = await handle.read(bytes, 0, length, offset);
      if (bytesRead !== length) throw new Error("short read");
      return bytes;
    });
  } finally {
    await handle.close();
  }
}

async function curlPath(): Promise<number> {
  const objectName = `bench/${randomUUID()}/file.pdf`;
  const signed = await signedToken(objectName);
  const metadata = [["bucketName", "uploads"], ["objectName", objectName], ["contentType", "application/pdf"], ["cacheControl", "3600"]]
    .map(([key, value]) => `${key} ${Buffer.from(value!).toString("base64")}`)
    .join(",");
  const headers = ["tus-resumable: 1.0.0", `x-signature: ${signed}`, `apikey: ${publishableKey}`];
  const curl = (args: string[]) => {
    const run = spawnSync("curl", ["-sS", "--cacert", process.env.NODE_EXTRA_CA_CERTS!, ...headers.flatMap((h) => ["-H", h]), ...args], {
      encoding: "utf8",
      maxBuffer: 1 << 20,
    });
    if (run.status !== 0) throw new Error(`curl failed: ${run.stderr}`);
    return run.stdout;
  };
  const started = performance.now();
  const created = curl(["-X", "POST", "-o", "/dev/null", "-D", "-", "-H", `upload-length: ${size}`, "-H", `upload-metadata: ${metadata}`, SIGN]);
  const location = /^location: (\S+)/im.exec(created)?.[1];
  if (!location) throw new Error(`no upload address: ${created}`);
  const status = curl([
    "-X", "PATCH", "-T", file!, "-o", "/dev/null", "-w", "%{http_code}",
    "-H", "Expect:", "-H", "upload-offset: 0", "-H", "content-type: application/offset+octet-stream",
    new URL(location, SIGN).href,
  ]);
  if (status !== "204") throw new Error(`curl PATCH answered ${status}`);
  const ms = performance.now() - started;
  await remove(objectName);
  return ms;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? 0;
const rate = (ms: number) => (ms > 0 ? size / MIB / (ms / 1000) : 0);

const hashes: number[] = [];
const uploads: number[] = [];
const ends: number[] = [];
const fileReads: number[] = [];
const curls: number[] = [];
for (let round = 0; round < rounds; round++) {
  const page = await pagePath();
  hashes.push(page.hashMs);
  uploads.push(page.uploadMs);
  ends.push(page.hashMs + page.uploadMs);
  fileReads.push(await fileReadPath());
  curls.push(await curlPath());
}

const rows: Array<[string, number]> = [
  ["host upload_hash", median(hashes)],
  ["page tus with host reads", median(uploads)],
  ["end to end (hash + upload)", median(ends)],
  ["page tus with Node file reads", median(fileReads)],
  ["curl tus PATCH", median(curls)],
];
for (const [name, ms] of rows) console.log(`${name.padEnd(30)} ${ms.toFixed(0).padStart(7)} ms ${rate(ms).toFixed(0).padStart(6)} MiB/s`);
if (rows.some(([, ms]) => !(ms > 0))) {
  console.error("not every variant was measured");
  process.exit(1);
}
console.log(`end to end / curl (time):     ${(median(ends) / median(curls)).toFixed(2)}`);
console.log(`page tus / curl (time):       ${(median(uploads) / median(curls)).toFixed(2)}`);
