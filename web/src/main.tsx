import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/index.css";
import { App } from "./app/App";
import { AppServicesProvider } from "./app/app-context";
import { createAppServices } from "./app/services";
import { installDocumentGuards } from "./guards/document-guards";
import { applyPreferences } from "./preferences/preferences";

installDocumentGuards(document);
const services = createAppServices(window);
applyPreferences(document.documentElement, services.store.get().preferences);

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <AppServicesProvider services={services}>
        <App />
      </AppServicesProvider>
    </StrictMode>,
  );
}
