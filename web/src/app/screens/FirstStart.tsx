import { ConnectPcForm } from "../../auth/ConnectPcForm";
import { useAppServices, useAppState } from "../app-context";
import type { FirstStartTab } from "../app-state";
import { newSetup } from "../../setup/setup-progress";
import { panelId, tabId, TabList, type Tab } from "../../ui/TabList";
import { BrandMark } from "./BrandMark";
import { TEXTS } from "./texts";

const TABS: readonly Tab<FirstStartTab>[] = [
  { name: "setup", label: TEXTS.firstStartTabs.setup },
  { name: "signin", label: TEXTS.firstStartTabs.signin },
];
const ID_PREFIX = "first-start";

export function FirstStart() {
  const { store } = useAppServices();
  const tab = useAppState((state) => state.firstStartTab);
  const message = useAppState((state) => state.firstStartMessage);
  return (
    <main className="start-screen" data-screen="first_start">
      <BrandMark />
      <section className="first-start-card">
        {message !== null && (
          <p className="message" role="alert">
            {message}
          </p>
        )}
        <TabList
          label={TEXTS.firstStartTitle}
          idPrefix={ID_PREFIX}
          tabs={TABS}
          selected={tab}
          onSelect={(name) => store.set({ firstStartTab: name })}
        />
        <div role="tabpanel" id={panelId(ID_PREFIX, tab)} aria-labelledby={tabId(ID_PREFIX, tab)} className="tab-panel">
          {tab === "setup" ? (
            <>
              <p>{TEXTS.setupIntro}</p>
              <button type="button" className="primary" onClick={() => store.set({ phase: "setup", setup: newSetup() })}>
                {TEXTS.startSetup}
              </button>
            </>
          ) : (
            <>
              <p>{TEXTS.signinIntro}</p>
              <ConnectPcForm />
            </>
          )}
        </div>
      </section>
    </main>
  );
}
