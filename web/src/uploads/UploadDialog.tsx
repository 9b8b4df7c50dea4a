import { useEffect, useRef, useState, type FormEvent } from "react";
import type { UploadPick } from "../host/commands";
import { isObject } from "../host/validate";
import { Dialog } from "../overlay/Dialog";
import { readAttachmentContent, type AttachmentContent, type PdfTextReader } from "./attachment-content";
import { checkPickedFile, type CheckedFile, type UploadHost } from "./file-check";
import { bytesText, type UploadPolicy } from "./local-check";
import type { UploadClock } from "../server/resumable-upload";
import { sendUpload, type UploadServer } from "./send-upload";
import { STAGE_TEXTS, UPLOAD_TEXTS, type UploadStage } from "./texts";
import { pickerExtensions } from "./upload-types";

/** What the dialog tells its opener about a confirmed upload. */
export interface UploadedFile {
  upload: Record<string, unknown>;
  fileName: string;
  sizeBytes: number;
  mimeType: string;
  /** What of the file a chat question can carry, read before the picked file is let go; null when nothing. */
  content: AttachmentContent | null;
}

export interface UploadDialogProps {
  server: UploadServer;
  policy: UploadPolicy;
  host: UploadHost & { uploadPick(extensions: readonly string[]): Promise<UploadPick | null> };
  /** Holds the idle timer while a file is checked or sent; the returned function lets it go. */
  holdIdle(): () => void;
  onUploaded(file: UploadedFile): void;
  onClose(): void;
  clock?: UploadClock;
  /** Reads a confirmed PDF's text for the chat; without it a PDF carries no content. */
  readPdfText?: PdfTextReader;
}

type Step =
  | { name: "choose" }
  | { name: "checking"; done: number; total: number }
  | { name: "ready"; file: CheckedFile }
  | { name: "sending"; file: CheckedFile; stage: UploadStage; done: number }
  | { name: "done" };

const percent = (done: number, total: number) => (total > 0 ? Math.floor((100 * done) / total) : 0);

function readHashProgress(message: unknown): [number, number] | null {
  if (!isObject(message) || typeof message.doneBytes !== "number" || typeof message.totalBytes !== "number") return null;
  return [message.doneBytes, message.totalBytes];
}

/** Attaching a file: pick, local checks, the Level-2 password with the reason, then the upload with its stages. */
export function UploadDialog({ server, policy, host, holdIdle, onUploaded, onClose, clock, readPdfText }: UploadDialogProps) {
  const [step, setStep] = useState<Step>({ name: "choose" });
  const [message, setMessage] = useState<string | null>(null);
  const [password, setPassword] = useState("");
  const [reason, setReason] = useState("");
  const [description, setDescription] = useState("");
  const work = useRef<AbortController | null>(null);
  const held = useRef<CheckedFile | null>(null);

  useEffect(
    () => () => {
      work.current?.abort();
      if (held.current) void host.uploadRelease(held.current.handle).catch(() => {});
    },
    [host],
  );

  /** Runs long work under an idle hold and a cancel that the dialog's Cancel and closing both reach. */
  const run = async <T,>(task: (signal: AbortSignal) => Promise<T>): Promise<T> => {
    const controller = new AbortController();
    work.current = controller;
    const release = holdIdle();
    try {
      return await task(controller.signal);
    } finally {
      release();
      if (work.current === controller) work.current = null;
    }
  };

  const cancelWork = () => work.current?.abort();

  const choose = async () => {
    setMessage(null);
    const pick = await host.uploadPick(pickerExtensions(policy.allowedTypes)).catch(() => null);
    if (!pick) return;
    setStep({ name: "checking", done: 0, total: pick.sizeBytes });
    const checked = await run((signal) =>
      checkPickedFile(pick, policy, host, (progress) => {
        const read = readHashProgress(progress);
        if (read) setStep({ name: "checking", done: read[0], total: read[1] });
      }, signal),
    );
    if (!checked.ok) {
      setMessage(checked.message);
      setStep({ name: "choose" });
      return;
    }
    held.current = checked.file;
    setStep({ name: "ready", file: checked.file });
  };

  const send = async (event: FormEvent, file: CheckedFile) => {
    event.preventDefault();
    setMessage(null);
    const typed = password;
    setPassword("");
    setStep({ name: "sending", file, stage: "level2", done: 0 });
    const outcome = await run((signal) =>
      sendUpload(
        server,
        {
          file,
          password: typed,
          reason: reason.trim(),
          description: description.trim(),
          onStage: (stage) => setStep((s) => (s.name === "sending" ? { ...s, stage } : s)),
          onProgress: (done) => setStep((s) => (s.name === "sending" ? { ...s, done } : s)),
          signal,
        },
        clock,
      ),
    );
    if (outcome.ok) {
      const content = await readAttachmentContent(file.reader, file.entry.type, readPdfText).catch(() => null);
      held.current = null;
      void host.uploadRelease(file.handle).catch(() => {});
      setStep({ name: "done" });
      onUploaded({ upload: outcome.upload, fileName: file.fileName, sizeBytes: file.sizeBytes, mimeType: file.entry.mimeType, content });
      return;
    }
    setMessage(outcome.message);
    if (outcome.chooseAgain) {
      held.current = null;
      void host.uploadRelease(file.handle).catch(() => {});
      setStep({ name: "choose" });
    } else {
      setStep({ name: "ready", file });
    }
  };

  return (
    <Dialog label={UPLOAD_TEXTS.title} onClose={onClose}>
      <section className="upload-dialog" data-screen="upload_dialog">
        <h2>{UPLOAD_TEXTS.title}</h2>
        <p className="upload-notice">{UPLOAD_TEXTS.notice}</p>
        {message !== null && (
          <p className="message" role="alert">
            {message}
          </p>
        )}
        {step.name === "choose" && (
          <div className="upload-actions">
            <button type="button" className="primary" onClick={() => void choose()}>
              {UPLOAD_TEXTS.choose}
            </button>
            <button type="button" onClick={onClose}>
              {UPLOAD_TEXTS.close}
            </button>
          </div>
        )}
        {step.name === "checking" && (
          <WorkProgress text={UPLOAD_TEXTS.checking} percent={percent(step.done, step.total)} onCancel={cancelWork} />
        )}
        {step.name === "ready" && (
          <form className="upload-form" onSubmit={(event) => void send(event, step.file)}>
            <p className="upload-file">
              {step.file.fileName} ({bytesText(step.file.sizeBytes)})
            </p>
            <label>
              {UPLOAD_TEXTS.password}
              <input
                type="password"
                autoComplete="off"
                required
                value={password}
                onChange={(event) => setPassword(event.target.value)}
              />
            </label>
            <label>
              {UPLOAD_TEXTS.reason}
              <input type="text" maxLength={500} value={reason} onChange={(event) => setReason(event.target.value)} />
            </label>
            <label>
              {UPLOAD_TEXTS.description}
              <textarea maxLength={2000} value={description} onChange={(event) => setDescription(event.target.value)} />
            </label>
            <div className="upload-actions">
              <button type="submit" className="primary">
                {UPLOAD_TEXTS.upload}
              </button>
              <button type="button" onClick={onClose}>
                {UPLOAD_TEXTS.cancel}
              </button>
            </div>
          </form>
        )}
        {step.name === "sending" && (
          <WorkProgress
            text={STAGE_TEXTS[step.stage]}
            percent={percent(step.done, step.file.sizeBytes)}
            onCancel={cancelWork}
          />
        )}
        {step.name === "done" && (
          <>
            <p role="status">{UPLOAD_TEXTS.done}</p>
            <div className="upload-actions">
              <button type="button" className="primary" onClick={onClose}>
                {UPLOAD_TEXTS.close}
              </button>
            </div>
          </>
        )}
      </section>
    </Dialog>
  );
}

/** Long work in progress: what it does, how far it is, and its Cancel. */
function WorkProgress({ text, percent, onCancel }: { text: string; percent: number; onCancel: () => void }) {
  return (
    <>
      <p className="upload-stage" aria-live="polite">
        {text}
      </p>
      <progress max={100} value={percent} aria-label={text} />
      <div className="upload-actions">
        <button type="button" onClick={onCancel}>
          {UPLOAD_TEXTS.cancel}
        </button>
      </div>
    </>
  );
}
