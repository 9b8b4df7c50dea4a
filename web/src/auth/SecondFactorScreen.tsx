import { useCallback, useState } from "react";
import { useAppServices } from "../app/app-context";
import { BrandMark } from "../app/screens/BrandMark";
import { AUTH_TEXTS } from "./auth-texts";
import { Field } from "../ui/Field";
import { FormError } from "./FormParts";
import { RecoveryForm } from "./RecoveryForm";
import { useSubmit } from "./use-submit";

export function SecondFactorScreen() {
  const { signIn } = useAppServices();
  const [code, setCode] = useState("");
  const [recovering, setRecovering] = useState(false);
  const run = useCallback(() => signIn.passSecondFactor(code), [signIn, code]);
  const { busy, error, onSubmit } = useSubmit(run);
  return (
    <main className="start-screen" data-screen="mfa">
      <BrandMark />
      {recovering ? (
        <RecoveryForm onBack={() => setRecovering(false)} />
      ) : (
        <form className="auth-card" onSubmit={onSubmit} aria-label={AUTH_TEXTS.mfaTitle}>
          <h2>{AUTH_TEXTS.mfaTitle}</h2>
          <p>{AUTH_TEXTS.mfaIntro}</p>
          <FormError message={error} />
          <Field
            label={AUTH_TEXTS.mfaCode}
            name="code"
            inputMode="numeric"
            autoComplete="one-time-code"
            maxLength={6}
            value={code}
            onValue={setCode}
          />
          <button type="submit" className="primary" disabled={busy}>
            {AUTH_TEXTS.verify}
          </button>
          <button type="button" className="link" onClick={() => setRecovering(true)}>
            {AUTH_TEXTS.lostAuthenticator}
          </button>
        </form>
      )}
    </main>
  );
}
