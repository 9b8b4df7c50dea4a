import { AppError } from "../host/app-error";
import type { AppStore } from "./app-state";
import type { StartUpFeatures } from "./startup";

// Stand-ins for features that arrive later, so start-up can already take each of its roads.
export function pendingFeatures(store: AppStore): StartUpFeatures {
  return {
    // TODO(company-server client issue): make the server client, refresh the branding, restore the session.
    async connect() {
      store.set({ phase: "signin" });
    },
    // TODO(sign-in issue): register this PC with the code and save the connection.
    async connectThisPc() {
      throw new AppError("NOT_ACTIVATED");
    },
  };
}
