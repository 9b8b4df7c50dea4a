import { useEffect, useState, useSyncExternalStore } from "react";
import { AdminStep, ConnectStep } from "./AccountSteps";
import { HostingStep } from "./HostingStep";
import { CloudAccess, CloudProjectStep, ServerStep } from "./ServerSteps";
import { isCloudTile, type SetupProgress } from "./setup-progress";
import { SETUP_TEXTS, STEP_TITLES } from "./setup-texts";
import { createSetupWizard, type SetupWizard as Wizard, type WizardServices, type WizardState } from "./setup-wizard";

/** The setup wizard; its secrets live in this component's memory and go with it. */
export function SetupWizard({ services, initial }: { services: WizardServices; initial: SetupProgress }) {
  const [wizard] = useState(() => createSetupWizard(services, initial));
  useEffect(() => () => wizard.dispose(), [wizard]);
  const state = useSyncExternalStore(wizard.subscribe, wizard.get);
  const { step, tile } = state.progress;
  // Before a choice is known (a restart before the first run) the choice is asked again at the same step.
  const shown = tile === null && step < 4 ? 1 : step;
  const cloud = tile !== null && isCloudTile(tile);

  return (
    <main className="setup-wizard" data-screen="setup" data-step={shown}>
      <header className="setup-header">
        <p className="setup-step-count">{SETUP_TEXTS.stepOf(shown)}</p>
        <h1>{stepTitle(shown, cloud)}</h1>
      </header>
      {state.message !== null && (
        <p className="message" role="alert">
          {state.message}
        </p>
      )}
      <StepBody shown={shown} cloud={cloud} wizard={wizard} state={state} />
    </main>
  );
}

function stepTitle(step: number, cloud: boolean): string {
  if (step === 1) return STEP_TITLES.chooseHosting;
  if (step === 2) return cloud ? STEP_TITLES.cloudAccess : STEP_TITLES.serverAccess;
  if (step === 3) return cloud ? STEP_TITLES.cloudProject : STEP_TITLES.serverSetup;
  return step === 4 ? STEP_TITLES.admin : STEP_TITLES.connect;
}

function StepBody({ shown, cloud, wizard, state }: { shown: number; cloud: boolean; wizard: Wizard; state: WizardState }) {
  if (shown === 1) return <HostingStep wizard={wizard} state={state} />;
  if (shown === 2) return cloud ? <CloudAccess wizard={wizard} state={state} /> : <ServerStep wizard={wizard} state={state} />;
  if (shown === 3) return cloud ? <CloudProjectStep wizard={wizard} state={state} /> : <ServerStep wizard={wizard} state={state} />;
  if (shown === 4) return <AdminStep wizard={wizard} state={state} />;
  return <ConnectStep wizard={wizard} state={state} />;
}
