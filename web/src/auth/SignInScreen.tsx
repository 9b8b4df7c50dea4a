import { useCallback, useState } from "react";
import { useAppServices, useAppState } from "../app/app-context";
import { BrandMark } from "../app/screens/BrandMark";
import { AUTH_TEXTS } from "./auth-texts";
import { Field } from "../ui/Field";
import { FormError } from "./FormParts";
import { useSubmit } from "./use-submit";

export function SignInScreen() {
  const { signIn } = useAppServices();
  const message = useAppState((state) => state.signInMessage);
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const run = useCallback(() => signIn.signIn(username, password), [signIn, username, password]);
  const { busy, error, onSubmit } = useSubmit(run);
  return (
    <main className="start-screen" data-screen="signin">
      <BrandMark />
      <form className="auth-card" onSubmit={onSubmit} aria-label={AUTH_TEXTS.signInTitle}>
        {message !== null && error === null && (
          <p className="message" role="status" data-message="sign-in">
            {message}
          </p>
        )}
        <FormError message={error} />
        <Field label={AUTH_TEXTS.username} name="username" autoComplete="username" value={username} onValue={setUsername} />
        <Field
          label={AUTH_TEXTS.password}
          name="password"
          type="password"
          autoComplete="current-password"
          value={password}
          onValue={setPassword}
        />
        <button type="submit" className="primary" disabled={busy}>
          {busy ? AUTH_TEXTS.signingIn : AUTH_TEXTS.signIn}
        </button>
      </form>
    </main>
  );
}
