import { useState } from "react";
import { Field } from "../ui/Field";
import { RunView } from "./RunView";
import { serverOfView } from "./setup-progress";
import { SETUP_TEXTS } from "./setup-texts";
import type { SetupWizard, WizardState } from "./setup-wizard";
import {
  defaultProjectName,
  existingProjectTarget,
  newProjectTarget,
  selfHostedTarget,
  type Checked,
  type ProvisionTarget,
} from "./targets";

interface StepProps {
  wizard: SetupWizard;
  state: WizardState;
}

/** Which retry a failure asks for: the guides' own words for the self-hosted checks. */
const CHECK_AGAIN_CODES = new Set(["SERVER_FUNCTIONS_MISSING", "SERVER_AUTH_SETTINGS"]);

function start(wizard: SetupWizard, checked: Checked<ProvisionTarget>, showProblem: (message: string | null) => void) {
  showProblem(checked.ok ? null : checked.message);
  if (checked.ok) void wizard.runProvisioning(checked.value);
}

/** Authorises the wizard at Supabase: sign-in in the browser, or a personal access token. */
export function CloudAccess({ wizard, state }: StepProps) {
  const [token, setToken] = useState("");
  if (state.waitingForBrowser) {
    return (
      <section className="setup-body" data-part="access">
        <p role="status">{SETUP_TEXTS.waitingForBrowser}</p>
        <button type="button" onClick={() => void wizard.cancelSignIn()}>
          {SETUP_TEXTS.cancel}
        </button>
      </section>
    );
  }
  return (
    <section className="setup-body" data-part="access">
      <button type="button" className="primary" disabled={state.busy} onClick={() => void wizard.signInToSupabase()}>
        {SETUP_TEXTS.signInSupabase}
      </button>
      <form
        className="setup-form"
        onSubmit={(event) => {
          event.preventDefault();
          void wizard.useAccessToken(token);
        }}
      >
        <p>{SETUP_TEXTS.tokenInstead}</p>
        <Field label={SETUP_TEXTS.token} name="token" type="password" autoComplete="off" value={token} onValue={setToken} disabled={state.busy} />
        <button type="submit" disabled={state.busy}>
          {SETUP_TEXTS.useToken}
        </button>
      </form>
    </section>
  );
}

function ServerReady({ wizard, state }: StepProps) {
  return (
    <section className="setup-body">
      {state.run && <RunView run={state.run} />}
      <p role="status">{SETUP_TEXTS.serverReady}</p>
      <button type="button" className="primary" disabled={state.busy} onClick={() => void wizard.continueToAdministrator()}>
        {SETUP_TEXTS.continue}
      </button>
    </section>
  );
}

function RunPart({ wizard, state }: StepProps) {
  const failed = state.run?.rows.some((row) => row.status === "failed") || (!state.busy && state.message !== null);
  return (
    <section className="setup-body">
      {state.run && <RunView run={state.run} />}
      {failed && !state.busy && (
        <div className="setup-actions">
          {state.progress.tile !== "supabase" && (
            <button type="button" onClick={() => void wizard.openGuide()}>
              {SETUP_TEXTS.openGuide}
            </button>
          )}
          <button type="button" className="primary" onClick={() => void wizard.retryProvisioning()}>
            {CHECK_AGAIN_CODES.has(state.failureCode ?? "") ? SETUP_TEXTS.checkAgain : SETUP_TEXTS.tryAgain}
          </button>
        </div>
      )}
    </section>
  );
}

/** A self-hosted server: its address and service key, then the run. */
export function ServerStep({ wizard, state }: StepProps) {
  const view = state.progress.view;
  const [company, setCompany] = useState("");
  const [serverUrl, setServerUrl] = useState(typeof view?.serverUrl === "string" ? view.serverUrl : "");
  const [serviceKey, setServiceKey] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  if (serverOfView(view) && !state.busy) return <ServerReady wizard={wizard} state={state} />;
  if (wizard.hasTarget()) return <RunPart wizard={wizard} state={state} />;
  return (
    <form
      className="setup-body setup-form"
      data-part="server"
      onSubmit={(event) => {
        event.preventDefault();
        start(wizard, selfHostedTarget(company, serverUrl, serviceKey), setProblem);
      }}
    >
      <Field label={SETUP_TEXTS.companyName} name="companyName" value={company} onValue={setCompany} disabled={state.busy} />
      <Field label={SETUP_TEXTS.serverUrl} name="serverUrl" value={serverUrl} onValue={setServerUrl} disabled={state.busy} />
      <Field label={SETUP_TEXTS.serviceKey} name="serviceKey" type="password" autoComplete="off" value={serviceKey} onValue={setServiceKey} disabled={state.busy} />
      {problem !== null && <p className="field-problem">{problem}</p>}
      <div className="setup-actions">
        <button type="button" disabled={state.busy} onClick={() => void wizard.openGuide()}>
          {SETUP_TEXTS.openGuide}
        </button>
        <button type="submit" className="primary" disabled={state.busy}>
          {SETUP_TEXTS.setUp}
        </button>
      </div>
    </form>
  );
}

/** A Supabase cloud server: a new project in an organisation, or one the company already has, then the run. */
export function CloudProjectStep({ wizard, state }: StepProps) {
  const view = state.progress.view;
  const [company, setCompany] = useState("");
  const [choice, setChoice] = useState<"new" | "existing">("new");
  const [organisation, setOrganisation] = useState<string | null>(null);
  const [projectName, setProjectName] = useState<string | null>(typeof view?.projectName === "string" ? view.projectName : null);
  const [projectRef, setProjectRef] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  if (serverOfView(view) && !state.busy) return <ServerReady wizard={wizard} state={state} />;
  if (wizard.hasTarget() && state.failureCode !== "SUPABASE_ACCESS_NEEDED") return <RunPart wizard={wizard} state={state} />;

  // After a restart the organisation list is gone; the one a run already chose is still known.
  const known = typeof view?.organizationSlug === "string" ? [{ slug: view.organizationSlug, name: view.organizationSlug }] : [];
  const organisations = state.organisations ?? known;
  const needsAccess = (choice === "new" && organisations.length === 0 && state.organisations === null) ||
    state.failureCode === "SUPABASE_ACCESS_NEEDED";
  const chosenOrganisation = organisation ?? organisations[0]?.slug ?? null;
  const name = projectName ?? defaultProjectName(company);

  return (
    <>
      {needsAccess && (
        <>
          <p>{SETUP_TEXTS.accessAgain}</p>
          <CloudAccess wizard={wizard} state={state} />
        </>
      )}
      <form
        className="setup-body setup-form"
        data-part="project"
        onSubmit={(event) => {
          event.preventDefault();
          if (choice === "existing") start(wizard, existingProjectTarget(company, projectRef), setProblem);
          else if (chosenOrganisation === null) setProblem(SETUP_TEXTS.noOrganisation);
          else start(wizard, newProjectTarget(company, chosenOrganisation, name), setProblem);
        }}
      >
        <Field label={SETUP_TEXTS.companyName} name="companyName" value={company} onValue={setCompany} disabled={state.busy} />
        <fieldset className="setup-choice">
          {(["new", "existing"] as const).map((option) => (
            <label key={option}>
              <input
                type="radio"
                name="projectChoice"
                value={option}
                checked={choice === option}
                onChange={() => setChoice(option)}
              />
              {option === "new" ? SETUP_TEXTS.newProject : SETUP_TEXTS.existingProject}
            </label>
          ))}
        </fieldset>
        {choice === "new" ? (
          <>
            {state.organisations !== null && organisations.length === 0 && <p>{SETUP_TEXTS.noOrganisation}</p>}
            {organisations.length > 0 && (
              <label>
                {SETUP_TEXTS.organisation}
                <select name="organisation" value={chosenOrganisation ?? ""} onChange={(event) => setOrganisation(event.target.value)}>
                  {organisations.map((org) => (
                    <option key={org.slug} value={org.slug}>
                      {org.name}
                    </option>
                  ))}
                </select>
              </label>
            )}
            <Field label={SETUP_TEXTS.projectName} name="projectName" value={name} onValue={setProjectName} disabled={state.busy} />
          </>
        ) : state.projects === null ? (
          <button type="button" disabled={state.busy} onClick={() => void wizard.loadProjects()}>
            {SETUP_TEXTS.loadProjects}
          </button>
        ) : state.projects.length === 0 ? (
          <p>{SETUP_TEXTS.noProjects}</p>
        ) : (
          <label>
            {SETUP_TEXTS.project}
            <select name="project" value={projectRef ?? ""} onChange={(event) => setProjectRef(event.target.value || null)}>
              <option value="">{SETUP_TEXTS.chooseProject}</option>
              {state.projects.map((project) => (
                <option key={project.ref} value={project.ref}>
                  {project.label}
                </option>
              ))}
            </select>
          </label>
        )}
        {problem !== null && <p className="field-problem">{problem}</p>}
        <div className="setup-actions">
          <button type="submit" className="primary" disabled={state.busy}>
            {SETUP_TEXTS.setUp}
          </button>
        </div>
      </form>
      {state.run && <RunView run={state.run} />}
    </>
  );
}
