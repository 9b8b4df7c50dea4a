import { useEffect } from "react";
import { useAppState } from "./app-context";
import { AppFrame } from "./screens/AppFrame";
import { FirstStart } from "./screens/FirstStart";
import { LaterScreen } from "./screens/LaterScreen";
import { Splash } from "./screens/Splash";
import { TEXTS } from "./screens/texts";

export function App() {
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
    // TODO(setup wizard issue, sign-in issue, notices issue): the screens of these phases.
    case "setup":
      return <LaterScreen name="The setup wizard" screen="setup" />;
    case "signin":
    case "mfa":
      return <LaterScreen name="Sign-in" screen={phase} />;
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
