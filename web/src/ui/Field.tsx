import { useId, type InputHTMLAttributes } from "react";

/** A labelled one-line input whose value the screen keeps, with the problem found in it when there is one. */
export function Field({
  label,
  value,
  onValue,
  problem,
  ...input
}: { label: string; value: string; onValue: (value: string) => void; problem?: string } & Omit<
  InputHTMLAttributes<HTMLInputElement>,
  "value" | "onChange"
>) {
  const problemId = `${useId()}-problem`;
  return (
    <>
      <label>
        {label}
        <input
          {...input}
          value={value}
          aria-invalid={problem !== undefined || undefined}
          aria-describedby={problem !== undefined ? problemId : undefined}
          onChange={(event) => onValue(event.target.value)}
        />
      </label>
      {problem !== undefined && (
        <p id={problemId} className="field-problem">
          {problem}
        </p>
      )}
    </>
  );
}
