import { useState } from "react";
import { Dialog } from "../overlay/Dialog";
import { reasonProblem } from "./rules";

interface ReasonDialogProps {
  title: string;
  /** Fewest characters the reason needs; 3 unless the action asks for less. */
  minLength?: number;
  /** A reason the action may go without. */
  optional?: boolean;
  confirmLabel: string;
  onConfirm(reason: string): Promise<void>;
  onClose(): void;
}

/** Asks for the reason the audit records, and runs the change with it; a failure stays in the dialog. */
export function ReasonDialog({ title, minLength = 3, optional = false, confirmLabel, onConfirm, onClose }: ReasonDialogProps) {
  const [reason, setReason] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    const found = optional && reason.trim() === "" ? null : reasonProblem(reason, minLength);
    if (found) return setProblem(found);
    setBusy(true);
    try {
      await onConfirm(reason.trim());
      onClose();
    } catch (failure) {
      setProblem(failure instanceof Error ? failure.message : String(failure));
      setBusy(false);
    }
  };
  return (
    <Dialog label={title} onClose={onClose}>
      <h2>{title}</h2>
      <label>
        {optional ? "Reason (optional)" : "Reason"}
        <textarea name="reason" value={reason} maxLength={400} onChange={(event) => setReason(event.target.value)} />
      </label>
      {problem && <p role="alert">{problem}</p>}
      <div className="dialog-actions">
        <button type="button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" disabled={busy} onClick={() => void confirm()}>
          {confirmLabel}
        </button>
      </div>
    </Dialog>
  );
}
