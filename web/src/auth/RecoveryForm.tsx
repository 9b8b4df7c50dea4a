import { useCallback, useState } from "react";
import { useAppServices } from "../app/app-context";
import { AUTH_TEXTS } from "./auth-texts";
import { Field } from "../ui/Field";
import { FormError } from "./FormParts";
import { useSubmit } from "./use-submit";

/** A new password with one recovery code; afterwards the user signs in with it. */
export function RecoveryForm({ onBack }: { onBack: () => void }) {
  const { signIn, session } = useAppServices();
  const [username, setUsername] = useState("");
  const [code, setCode] = useState("");
  const [newPassword, setNewPassword] = useState("");
  const run = useCallback(async () => {
    const left = await signIn.resetWithRecoveryCode({ username, code, newPassword });
    await session.signOut({ message: AUTH_TEXTS.recoveryDone(left) });
  }, [signIn, session, username, code, newPassword]);
  const { busy, error, onSubmit } = useSubmit(run);
  return (
    <form className="auth-card" onSubmit={onSubmit} aria-label={AUTH_TEXTS.recoveryTitle} data-screen="recovery">
      <h2>{AUTH_TEXTS.recoveryTitle}</h2>
      <FormError message={error} />
      <Field label={AUTH_TEXTS.username} name="username" autoComplete="username" value={username} onValue={setUsername} />
      <Field label={AUTH_TEXTS.recoveryCode} name="recoveryCode" autoComplete="off" value={code} onValue={setCode} />
      <Field
        label={AUTH_TEXTS.newPassword}
        name="newPassword"
        type="password"
        autoComplete="new-password"
        value={newPassword}
        onValue={setNewPassword}
      />
      <button type="submit" className="primary" disabled={busy}>
        {AUTH_TEXTS.resetPassword}
      </button>
      <button type="button" className="link" onClick={onBack}>
        {AUTH_TEXTS.backToSignIn}
      </button>
    </form>
  );
}
