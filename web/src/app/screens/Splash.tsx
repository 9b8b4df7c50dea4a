import { useLayoutEffect } from "react";
import { useAppServices, useAppState } from "../app-context";
import { BrandMark } from "./BrandMark";
import { TEXTS } from "./texts";

export function Splash() {
  const { startUp } = useAppServices();
  const updatingTo = useAppState((state) => state.updatingTo);
  // Before the first paint, so the first command is on its way while the splash is drawn.
  useLayoutEffect(() => startUp.runOnce(), [startUp]);
  return (
    <main className="start-screen" data-screen="splash">
      <BrandMark />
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
