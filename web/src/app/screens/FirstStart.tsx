import { useAppServices, useAppState } from "../app-context";
import type { FirstStartTab } from "../app-state";
import { newSetup } from "../../setup/setup-progress";
import { LaterScreen } from "./LaterScreen";
import { TEXTS } from "./texts";

const TABS: readonly FirstStartTab[] = ["setup", "signin"];

export function FirstStart() {
  const { store } = useAppServices();
  const tab = useAppState((state) => state.firstStartTab);
  const message = useAppState((state) => state.firstStartMessage);
  const displayName = useAppState((state) => state.branding.appDisplayName);
  return (
    <main className="first-start" data-screen="first_start">
      <h1>
        {TEXTS.firstStartTitle} — {displayName}
      </h1>
      {message !== null && (
        <p className="message" role="alert">
          {message}
        </p>
      )}
      <div role="tablist" className="tabs">
        {TABS.map((name) => (
          <button
            key={name}
            type="button"
            role="tab"
            id={`first-start-tab-${name}`}
            aria-selected={tab === name}
            aria-controls={`first-start-panel-${name}`}
            data-tab={name}
            onClick={() => store.set({ firstStartTab: name })}
          >
            {TEXTS.firstStartTabs[name]}
          </button>
        ))}
      </div>
      <section role="tabpanel" id={`first-start-panel-${tab}`} aria-labelledby={`first-start-tab-${tab}`}>
        {tab === "setup" ? (
          <>
            <p>{TEXTS.setupIntro}</p>
            <button type="button" onClick={() => store.set({ phase: "setup", setup: newSetup() })}>
              {TEXTS.startSetup}
            </button>
          </>
        ) : (
          <>
            <p>{TEXTS.signinIntro}</p>
            {/* TODO(sign-in issue): the PC connection code entry. */}
            <LaterScreen name="Entering a PC connection code" screen="connect_pc" />
          </>
        )}
      </section>
    </main>
  );
}
