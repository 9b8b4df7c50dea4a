import { AppError } from "../host/app-error";
import { resumeSetup } from "../setup/setup-progress";
import type { ConnectDeps } from "./connect";
import type { StartUpFeatures } from "./startup";

// Stand-ins for features that arrive later, so start-up can already take each of its roads.
export function pendingFeatures(): Omit<StartUpFeatures, "connect"> & Pick<ConnectDeps, "restoreSession"> {
  return {
    // TODO(issue 22): register this PC with the code and save the connection.
    async connectThisPc() {
      throw new AppError("NOT_ACTIVATED");
    },
    // TODO(issue 22): restore the saved server session when its sign-in time and second factor allow it.
    async restoreSession() {
      return null;
    },
    // TODO(issue 31): make the server client when the state names the server, and take the hosting choice.
    async resumeSetup(view, ticket) {
      ticket.set({ phase: "setup", setup: resumeSetup(view) });
    },
  };
}
