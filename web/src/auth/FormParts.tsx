import type { InputHTMLAttributes } from "react";

/** A labelled one-line input whose value the screen keeps. */
export function Field({
  label,
  value,
  onValue,
  ...input
}: { label: string; value: string; onValue: (value: string) => void } & Omit<
  InputHTMLAttributes<HTMLInputElement>,
  "value" | "onChange"
>) {
  return (
    <label>
      {label}
      <input {...input} value={value} onChange={(event) => onValue(event.target.value)} />
    </label>
  );
}

/** The failure of the form's last submit, when there is one. */
export function FormError({ message }: { message: string | null }) {
  if (message === null) return null;
  return (
    <p className="message" role="alert">
      {message}
    </p>
  );
}
