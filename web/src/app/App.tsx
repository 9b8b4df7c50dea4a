import { useEffect } from "react";
import { SecondFactorScreen } from "../auth/SecondFactorScreen";
import { SignInScreen } from "../auth/SignInScreen";
import { useAppState } from "./app-context";
import { AppFrame } from "./screens/AppFrame";
import { FirstStart } from "./screens/FirstStart";
import { LaterScreen } from "./screens/LaterScreen";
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
    // TODO(issue 31): the setup wizard; issue 37: the notices.
    case "setup":
      return <LaterScreen name="The setup wizard" screen="setup" />;
    case "signin":
      return <SignInScreen />;
    case "mfa":
      return <SecondFactorScreen />;
    case "notice":
      return <LaterScreen name="The company notice" screen="notice" />;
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
