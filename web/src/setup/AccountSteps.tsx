import { useState } from "react";
import type { AdminForm } from "./admin-account";
import { Field } from "../ui/Field";
import { SETUP_TEXTS } from "./setup-texts";
import type { SetupWizard, WizardState } from "./setup-wizard";

interface StepProps {
  wizard: SetupWizard;
  state: WizardState;
}

const EMPTY_FORM: AdminForm = {
  username: "",
  displayName: "",
  password: "",
  passwordAgain: "",
  level2Password: "",
  level2PasswordAgain: "",
};

const ADMIN_FIELDS: ReadonlyArray<{ name: keyof AdminForm; label: string; secret: boolean }> = [
  { name: "username", label: SETUP_TEXTS.username, secret: false },
  { name: "displayName", label: SETUP_TEXTS.displayName, secret: false },
  { name: "password", label: SETUP_TEXTS.password, secret: true },
  { name: "passwordAgain", label: SETUP_TEXTS.passwordAgain, secret: true },
  { name: "level2Password", label: SETUP_TEXTS.level2Password, secret: true },
  { name: "level2PasswordAgain", label: SETUP_TEXTS.level2PasswordAgain, secret: true },
];

/** The first administrator's account on the new server. */
export function AdminStep({ wizard, state }: StepProps) {
  const [form, setForm] = useState<AdminForm>(EMPTY_FORM);
  return (
    <form
      className="setup-body setup-form"
      data-part="admin"
      onSubmit={(event) => {
        event.preventDefault();
        void wizard.createAdministrator(form);
      }}
    >
      <p>{SETUP_TEXTS.passwordRules}</p>
      {ADMIN_FIELDS.map((field) => (
        <Field
          key={field.name}
          label={field.label}
          name={field.name}
          type={field.secret ? "password" : "text"}
          autoComplete="off"
          value={form[field.name]}
          problem={state.adminProblems[field.name]}
          disabled={state.busy}
          onValue={(value) => setForm((current) => ({ ...current, [field.name]: value }))}
        />
      ))}
      <div className="setup-actions">
        {state.failureCode === "SETUP_DONE" && (
          <button type="button" disabled={state.busy} onClick={() => void wizard.continueWithExistingAdministrator(form)}>
            {SETUP_TEXTS.connectAndSignIn}
          </button>
        )}
        <button type="submit" className="primary" disabled={state.busy}>
          {state.busy ? SETUP_TEXTS.working : SETUP_TEXTS.createAdmin}
        </button>
      </div>
    </form>
  );
}

/** Saves the connection on this PC and signs the administrator in. */
export function ConnectStep({ wizard, state }: StepProps) {
  const [password, setPassword] = useState("");
  const username = state.progress.view?.adminUsername;
  if (state.signedIn) {
    return (
      <section className="setup-body" data-part="finish">
        <p role="status">{SETUP_TEXTS.signedIn}</p>
        <button type="button" className="primary" disabled={state.busy} onClick={() => void wizard.finish()}>
          {SETUP_TEXTS.finish}
        </button>
      </section>
    );
  }
  return (
    <form
      className="setup-body setup-form"
      data-part="connect"
      onSubmit={(event) => {
        event.preventDefault();
        void wizard.connectAndSignIn(password);
      }}
    >
      {typeof username === "string" && <p>{SETUP_TEXTS.adminCreated(username)}</p>}
      {!wizard.knowsPassword() && (
        <Field label={SETUP_TEXTS.password} name="password" type="password" autoComplete="off" value={password} onValue={setPassword} disabled={state.busy} />
      )}
      <div className="setup-actions">
        <button type="submit" className="primary" disabled={state.busy}>
          {state.busy ? SETUP_TEXTS.working : SETUP_TEXTS.connectAndSignIn}
        </button>
      </div>
    </form>
  );
}
