import { resumeSetup } from "../setup/setup-progress";
import type { StartUpFeatures } from "./startup";

// Stand-ins for features that arrive later, so start-up can already take each of its roads.
export function pendingFeatures(): Pick<StartUpFeatures, "resumeSetup"> {
  return {
    // TODO(issue 31): make the server client when the state names the server, and take the hosting choice.
    async resumeSetup(view, ticket) {
      ticket.set({ phase: "setup", setup: resumeSetup(view) });
    },
  };
}
