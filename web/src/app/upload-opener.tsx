import { useCallback, useMemo, useState, type ReactNode } from "react";
import { LIMITS } from "../chat/chat-request";
import { uploadCancel, uploadHash, uploadPick, uploadRelease } from "../host/commands";
import type { RangedReader } from "../host/ranged-reader";
import { rememberOnce } from "../lib/remember";
import { hostUploads } from "../uploads/file-check";
import { UploadDialog, type UploadedFile } from "../uploads/UploadDialog";
import { useAppServices, useAppState } from "./app-context";

const HOST = { ...hostUploads({ uploadHash, uploadCancel, uploadRelease }), uploadPick };

// The preview's PDF engine is heavy: loaded only when a PDF is attached.
const loadPdfText = rememberOnce(() => import("../preview/pdf-text"));
const readPdfText = async (reader: RangedReader) => (await loadPdfText()).readPdfText(reader, LIMITS.documentTextChars);

export interface UploadOpener {
  /** The dialog while it is open, for the screen to render; null otherwise. */
  dialog: ReactNode;
  /** Opens the upload dialog; `onUploaded` hears of each confirmed upload. */
  open(onUploaded: (file: UploadedFile) => void): void;
}

/** The upload dialog with the frame's services: the server client, the company's policy and the idle hold. */
export function useUploadOpener(): UploadOpener {
  const { server, idle } = useAppServices();
  const allowedTypes = useAppState((state) => state.sessionSettings.allowedTypes);
  const uploadMaxMb = useAppState((state) => state.sessionSettings.uploadMaxMb);
  const [listener, setListener] = useState<((file: UploadedFile) => void) | null>(null);
  const open = useCallback((onUploaded: (file: UploadedFile) => void) => setListener(() => onUploaded), []);
  const client = server.current();
  const policy = useMemo(() => ({ allowedTypes, uploadMaxMb }), [allowedTypes, uploadMaxMb]);
  const dialog =
    listener && client ? (
      <UploadDialog
        server={client}
        policy={policy}
        host={HOST}
        holdIdle={() => idle.hold()}
        onUploaded={listener}
        onClose={() => setListener(null)}
        readPdfText={readPdfText}
      />
    ) : null;
  return { dialog, open };
}
