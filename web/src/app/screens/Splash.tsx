import { useEffect } from "react";
import appLogo from "../../assets/corvane-ai-app-logo.png";
import { useAppServices, useAppState } from "../app-context";
import { TEXTS } from "./texts";

export function Splash() {
  const { startUp } = useAppServices();
  const branding = useAppState((state) => state.branding);
  const updatingTo = useAppState((state) => state.updatingTo);
  useEffect(() => startUp.runOnce(), [startUp]);
  return (
    <main className="splash" data-screen="splash">
      <img className="splash-logo" src={branding.logoDataUrl ?? appLogo} alt="" width={112} height={112} />
      <h1 className="splash-name">{branding.appDisplayName}</h1>
      <div className="busy" role="status" aria-label={TEXTS.starting}>
        <span className="busy-spinner" aria-hidden="true" />
        <span>{TEXTS.starting}</span>
      </div>
      {updatingTo !== null && (
        <p className="splash-update">
          {TEXTS.updatingTo} {updatingTo}
        </p>
      )}
      <p className="powered-by">{TEXTS.poweredBy}</p>
    </main>
  );
}
