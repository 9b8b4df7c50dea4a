import { HOSTING_HELP } from "./hosting";
import { HOSTING_TILES } from "./setup-progress";
import { SETUP_TEXTS, TILE_TEXTS } from "./setup-texts";
import type { SetupWizard, WizardState } from "./setup-wizard";

export function HostingStep({ wizard, state }: { wizard: SetupWizard; state: WizardState }) {
  const chosen = state.progress.tile;
  return (
    <section className="setup-body">
      <div role="radiogroup" aria-label={SETUP_TEXTS.hostingChoice} className="setup-tiles">
        {HOSTING_TILES.map((tile) => (
          <button
            key={tile}
            type="button"
            role="radio"
            aria-checked={chosen === tile}
            data-tile={tile}
            className="setup-tile"
            onClick={() => wizard.chooseTile(tile)}
          >
            <strong>{TILE_TEXTS[tile].name}</strong>
            <span>{TILE_TEXTS[tile].about}</span>
          </button>
        ))}
      </div>
      <div className="setup-actions">
        {chosen !== null && (
          <button type="button" disabled={state.busy} onClick={() => void wizard.openGuide()}>
            {SETUP_TEXTS.openGuide}
          </button>
        )}
        {chosen !== null && HOSTING_HELP[chosen].providerSite !== null && (
          <button type="button" disabled={state.busy} onClick={() => void wizard.openConsole()}>
            {SETUP_TEXTS.openConsole(TILE_TEXTS[chosen].name)}
          </button>
        )}
        <button type="button" className="primary" disabled={state.busy} onClick={() => void wizard.continueFromHosting()}>
          {SETUP_TEXTS.continue}
        </button>
      </div>
    </section>
  );
}
