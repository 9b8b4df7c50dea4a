import { useEffect, useState } from "react";
import { SecondFactorScreen } from "../auth/SecondFactorScreen";
import { SignInScreen } from "../auth/SignInScreen";
import { NoticeScreen } from "../notice/NoticeScreen";
import { SetupWizard } from "../setup/SetupWizard";
import { newSetup } from "../setup/setup-progress";
import { useAppServices, useAppState } from "./app-context";
import { AppFrame } from "./screens/AppFrame";
import { FirstStart } from "./screens/FirstStart";
import { NoticeList } from "./screens/NoticeList";
import { Splash } from "./screens/Splash";
import { TEXTS } from "./screens/texts";

export function App() {
  return (
    <>
      <PhaseScreen />
      <NoticeList />
    </>
  );
}

function Setup() {
  const { store, wizard } = useAppServices();
  // The wizard's own state from here on; the application state keeps its position for a restart.
  const [initial] = useState(() => store.get().setup ?? newSetup());
  return <SetupWizard services={wizard} initial={initial} />;
}

function PhaseScreen() {
  const phase = useAppState((state) => state.phase);
  const title = useAppState((state) => state.branding.appDisplayName);
  useEffect(() => {
    document.title = title;
  }, [title]);

  switch (phase) {
    case "splash":
      return <Splash />;
    case "first_start":
      return <FirstStart />;
    case "setup":
      return <Setup />;
    case "signin":
      return <SignInScreen />;
    case "mfa":
      return <SecondFactorScreen />;
    case "notice":
      return <NoticeScreen />;
    case "app":
      return <AppFrame />;
    case "signing_out":
      return (
        <main className="signing-out" data-screen="signing_out">
          <p role="status">{TEXTS.signingOut}</p>
        </main>
      );
  }
}
