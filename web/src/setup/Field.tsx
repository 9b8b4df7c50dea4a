import { useId } from "react";

/** One labelled input with the problem found in it, if any. */
export function Field(props: {
  label: string;
  name: string;
  value: string;
  onChange: (value: string) => void;
  secret?: boolean;
  problem?: string;
  disabled?: boolean;
}) {
  const id = useId();
  const problemId = `${id}-problem`;
  return (
    <div className="setup-field">
      <label htmlFor={id}>{props.label}</label>
      <input
        id={id}
        name={props.name}
        type={props.secret ? "password" : "text"}
        autoComplete="off"
        spellCheck={false}
        value={props.value}
        disabled={props.disabled}
        aria-invalid={props.problem !== undefined}
        aria-describedby={props.problem !== undefined ? problemId : undefined}
        onChange={(event) => props.onChange(event.target.value)}
      />
      {props.problem !== undefined && (
        <p id={problemId} className="field-problem">
          {props.problem}
        </p>
      )}
    </div>
  );
}
