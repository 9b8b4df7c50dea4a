import { useState, type FormEvent } from "react";
import { Dialog } from "../overlay/Dialog";
import type { ExportKind } from "./export-kinds";
import {
  FIELD_LENGTH,
  QUICK_CREATE_TEXTS as TEXTS,
  quickCreateRequest,
  visibleCards,
  type ChatMode,
  type QuickCreateCard,
} from "./quick-create";

export interface QuickCreateStart {
  prompt: string;
  mode: ChatMode;
}

interface QuickCreateProps {
  /** The kinds the chosen domain allows. */
  allowed: readonly ExportKind[];
  isAdmin: boolean;
  /** Whether a domain to chat in is chosen; without one nothing can be asked. */
  hasDomain: boolean;
  /** Opens a new chat and sends the request there as a file request. */
  onStart: (start: QuickCreateStart) => void;
}

/** The home screen's cards, each opening a short dialog that writes the request. */
export function QuickCreate({ allowed, isAdmin, hasDomain, onStart }: QuickCreateProps) {
  const [open, setOpen] = useState<QuickCreateCard | null>(null);
  const cards = visibleCards(allowed, isAdmin);
  const onlyAlways = cards.every((card) => card.always);
  return (
    <section className="quick-create" aria-label={TEXTS.heading}>
      <h2>{TEXTS.heading}</h2>
      <div className="quick-create-cards">
        {cards.map((card) => (
          <button key={card.id} type="button" className="quick-create-card" onClick={() => setOpen(card)}>
            <strong>{card.label}</strong>
            <span>{card.hint}</span>
          </button>
        ))}
      </div>
      {onlyAlways && <p className="quick-create-none">{TEXTS.noCards}</p>}
      {open && (
        <QuickCreateDialog
          key={open.id}
          card={open}
          allowed={allowed}
          hasDomain={hasDomain}
          onClose={() => setOpen(null)}
          onStart={(start) => {
            setOpen(null);
            onStart(start);
          }}
        />
      )}
    </section>
  );
}

interface DialogProps {
  card: QuickCreateCard;
  allowed: readonly ExportKind[];
  hasDomain: boolean;
  onClose: () => void;
  onStart: (start: QuickCreateStart) => void;
}

function QuickCreateDialog({ card, allowed, hasDomain, onClose, onStart }: DialogProps) {
  const [values, setValues] = useState(() => card.fields.map(() => ""));
  const [hint, setHint] = useState<string | null>(null);
  const ready = card.fields.every((field, index) => !field.required || values[index].trim() !== "");
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!ready) return;
    if (!hasDomain) {
      setHint(TEXTS.chooseDomainFirst);
      return;
    }
    onStart({ prompt: quickCreateRequest(card, values, allowed), mode: card.mode });
  };
  const title = TEXTS.dialogTitle(card.label);
  return (
    <Dialog label={title} onClose={onClose}>
      <form className="quick-create-form" onSubmit={submit}>
        <h2>{title}</h2>
        <p>{TEXTS.dialogIntro}</p>
        {card.fields.map((field, index) => (
          <label key={field.label}>
            <span>
              {field.label}
              {!field.required && ` ${TEXTS.optional}`}
            </span>
            <textarea
              rows={2}
              maxLength={FIELD_LENGTH}
              required={field.required}
              value={values[index]}
              onChange={(event) => {
                const next = [...values];
                next[index] = event.target.value;
                setValues(next);
              }}
            />
          </label>
        ))}
        {hint && <p role="alert">{hint}</p>}
        <div className="dialog-actions">
          <button type="button" onClick={onClose}>
            {TEXTS.cancel}
          </button>
          <button type="submit" disabled={!ready}>
            {TEXTS.start}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
