import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/index.css";
import { App } from "./app/App";
import { AppServicesProvider } from "./app/app-context";
import { initialAppState } from "./app/app-state";
import { DEFAULT_BRANDING, readCachedBranding } from "./app/branding";
import { pendingFeatures } from "./app/pending-features";
import { createStartUp } from "./app/startup";
import { createStore } from "./app/store";
import { installDocumentGuards } from "./guards/document-guards";
import { connectionCodeFile, connectionLoad, provisionStateLoad } from "./host/commands";
import { applyPreferences, readPreferences } from "./preferences/preferences";

installDocumentGuards(document);
applyPreferences(document.documentElement, readPreferences());

const store = createStore(initialAppState(readCachedBranding() ?? DEFAULT_BRANDING));
const startUp = createStartUp(
  store,
  { connectionLoad, provisionStateLoad, connectionCodeFile },
  pendingFeatures(store),
);

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <AppServicesProvider services={{ store, startUp }}>
        <App />
      </AppServicesProvider>
    </StrictMode>,
  );
}
