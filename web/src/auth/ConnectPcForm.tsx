import { useCallback, useState } from "react";
import { useAppServices } from "../app/app-context";
import { AUTH_TEXTS } from "./auth-texts";
import { CONNECT_STEPS, type ConnectStep, type StepStatus } from "./connect-pc";
import { FormError } from "./FormParts";
import { useSubmit } from "./use-submit";

type Steps = Partial<Record<ConnectStep, StepStatus>>;

/** Entering a PC connection code, with the three steps of connecting this PC. */
export function ConnectPcForm() {
  const { signIn } = useAppServices();
  const [code, setCode] = useState("");
  const [steps, setSteps] = useState<Steps>({});
  const run = useCallback(() => {
    setSteps({});
    return signIn.connectWithCode(code, (step, status) => setSteps((shown) => ({ ...shown, [step]: status })));
  }, [signIn, code]);
  const { busy, error, onSubmit } = useSubmit(run);
  return (
    <form className="auth-card" onSubmit={onSubmit} aria-label={AUTH_TEXTS.connectTitle} data-screen="connect_pc">
      <label>
        {AUTH_TEXTS.connectionCode}
        <textarea name="connectionCode" rows={3} spellCheck={false} value={code} onChange={(e) => setCode(e.target.value)} />
      </label>
      <button type="submit" className="primary" disabled={busy}>
        {AUTH_TEXTS.connect}
      </button>
      {Object.keys(steps).length > 0 && (
        <ol className="connect-steps">
          {CONNECT_STEPS.map((step) => (
            <li key={step} data-step={step} data-status={steps[step] ?? "waiting"}>
              {AUTH_TEXTS.connectSteps[step]}
              {steps[step] && ` — ${AUTH_TEXTS.stepStatus[steps[step]]}`}
            </li>
          ))}
        </ol>
      )}
      <FormError message={error} />
    </form>
  );
}
