import { createHash, randomBytes } from "node:crypto";
import { decodeStrictBase64Url, HostFailure, integerArg, notAllowed, textArg, textListArg, type HostCall } from "./failure";

const MAX_SAVE_BYTES = 104_857_600;
const MAX_READ_BYTES = 8_388_608;
const MAX_PREVIEW_BYTES = 1 << 30;
const MAX_PREVIEW_ENTRIES = 2;
const SHA256_HEX = /^[0-9a-f]{64}$/;
const OFFSET_TEXT = /^[0-9]{1,16}$/;

/** What the user does in a file dialog: the path chosen, or null for a cancelled dialog. */
export type SaveDialog = (defaultName: string, extensions: string[]) => string | null;
export type PickDialog = (extensions: string[]) => { fileName: string; bytes: Uint8Array } | null;

export const saveInDocuments: SaveDialog = (defaultName) => `/home/user/Documents/Corvane AI/${defaultName}`;

const newHandle = () => randomBytes(16).toString("hex");

function readRange(bytes: Uint8Array, call: HostCall): Uint8Array {
  const offset = integerArg(call, "offset");
  const length = integerArg(call, "length");
  if (length < 1 || length > MAX_READ_BYTES || offset + length > bytes.length) throw notAllowed();
  return bytes.slice(offset, offset + length);
}

interface PreviewEntry {
  declaredSize: number;
  sha256: string;
  chunks: Buffer[];
  written: number;
  finished: boolean;
}

/**
 * Saved files, picked uploads and the preview cache. The files written stay (they are on disk); the handles
 * and the paths saved in this run start afresh with each run, as the host keeps them in memory.
 */
export class FakeFiles {
  /** Every file the user saved, by path, across runs. */
  readonly written = new Map<string, Uint8Array>();
  readonly revealed: string[] = [];
  private savedThisRun = new Set<string>();
  private uploads = new Map<string, { fileName: string; bytes: Uint8Array; cancelled?: boolean }>();
  private previews = new Map<string, PreviewEntry>();

  constructor(
    public saveDialog: SaveDialog = saveInDocuments,
    public pickDialog: PickDialog = () => null,
  ) {}

  restart(): void {
    this.savedThisRun = new Set();
    this.releaseHandles();
  }

  /** Forgets every picked file and preview entry, as ending the session does. */
  releaseHandles(): void {
    this.uploads = new Map();
    this.previews = new Map();
  }

  private save(call: HostCall, bytes: Uint8Array): string | null {
    const path = this.saveDialog(textArg(call, "defaultName"), textListArg(call, "extensions"));
    textArg(call, "filterName");
    if (path === null) return null;
    this.written.set(path, bytes);
    this.savedThisRun.add(path);
    return path;
  }

  private upload(call: HostCall) {
    const upload = this.uploads.get(textArg(call, "handle"));
    if (!upload) throw notAllowed();
    return upload;
  }

  private preview(call: HostCall, handle = textArg(call, "handle")): PreviewEntry {
    const entry = this.previews.get(handle);
    if (!entry) throw notAllowed();
    return entry;
  }

  private finishedBytes(entry: PreviewEntry): Uint8Array {
    if (!entry.finished) throw notAllowed();
    return Buffer.concat(entry.chunks);
  }

  readonly commands: Record<string, (call: HostCall) => unknown> = {
    save_file: (call) => {
      const bytes = decodeStrictBase64Url(textArg(call, "bytesB64"));
      if (!bytes || bytes.length === 0 || bytes.length > MAX_SAVE_BYTES) throw notAllowed();
      return this.save(call, bytes);
    },
    show_in_folder: (call) => {
      const path = textArg(call, "path");
      if (!this.savedThisRun.has(path)) throw notAllowed();
      this.revealed.push(path);
      return null;
    },
    upload_pick: (call) => {
      const picked = this.pickDialog(textListArg(call, "extensions"));
      if (!picked) return null;
      const handle = newHandle();
      this.uploads.set(handle, { ...picked });
      return { handle, fileName: picked.fileName, sizeBytes: picked.bytes.length };
    },
    upload_hash: (call) => {
      const { bytes, cancelled } = this.upload(call);
      // A cancelled handle stays cancelled, as in the host.
      if (cancelled) throw new HostFailure("CANCELLED");
      const send = call.channel("onProgress");
      send({ doneBytes: 0, totalBytes: bytes.length });
      for (let done = MAX_READ_BYTES; done < bytes.length; done += MAX_READ_BYTES) {
        send({ doneBytes: done, totalBytes: bytes.length });
      }
      send({ doneBytes: bytes.length, totalBytes: bytes.length });
      return { sha256: createHash("sha256").update(bytes).digest("hex") };
    },
    upload_read: (call) => readRange(this.upload(call).bytes, call),
    upload_cancel: (call) => {
      const upload = this.uploads.get(textArg(call, "handle"));
      if (upload) upload.cancelled = true;
      return null;
    },
    upload_release: (call) => {
      this.uploads.delete(textArg(call, "handle"));
      return null;
    },
    preview_cache_begin: (call) => {
      const declaredSize = integerArg(call, "sizeBytes");
      const sha256 = textArg(call, "sha256");
      if (declaredSize === 0 || declaredSize > MAX_PREVIEW_BYTES || !SHA256_HEX.test(sha256)) throw notAllowed();
      const handle = newHandle();
      this.previews.set(handle, { declaredSize, sha256, chunks: [], written: 0, finished: false });
      // The oldest entries give way, as the host keeps only a few.
      for (const old of [...this.previews.keys()].slice(0, -MAX_PREVIEW_ENTRIES)) this.previews.delete(old);
      return handle;
    },
    preview_cache_append: (call) => {
      const handle = call.headers["x-handle"];
      const offsetText = call.headers["x-offset"];
      if (handle === undefined || offsetText === undefined || !call.body || !OFFSET_TEXT.test(offsetText)) {
        throw notAllowed();
      }
      const entry = this.preview(call, handle);
      const offset = Number(offsetText);
      const size = call.body.length;
      if (entry.finished || size === 0 || size > MAX_READ_BYTES || offset !== entry.written) throw notAllowed();
      if (offset + size > entry.declaredSize) throw notAllowed();
      entry.chunks.push(Buffer.from(call.body));
      entry.written += size;
      return null;
    },
    preview_cache_finish: (call) => {
      const entry = this.preview(call);
      const digest = createHash("sha256").update(Buffer.concat(entry.chunks)).digest("hex");
      if (entry.written !== entry.declaredSize || digest !== entry.sha256) throw notAllowed();
      entry.finished = true;
      return null;
    },
    preview_cache_read: (call) => readRange(this.finishedBytes(this.preview(call)), call),
    preview_cache_save: (call) => this.save(call, this.finishedBytes(this.preview(call))),
    preview_cache_release: (call) => {
      this.previews.delete(textArg(call, "handle"));
      return null;
    },
  };
}
