import { AppError } from "../host/app-error";
import type { WizardServices } from "../setup/setup-wizard";

// Stand-ins for features that arrive later, so the wizard can already take each of its roads.
export function pendingFeatures(): Pick<WizardServices, "deviceRegistration" | "signIn"> {
  return {
    // TODO(issue 22): this PC's device-registration record, its proof keyed with the given secret.
    async deviceRegistration() {
      throw new AppError("NOT_ACTIVATED");
    },
    // TODO(issue 22): the administrator's sign-in, which returns to the wizard and then continues.
    async signIn() {
      throw new AppError("NOT_ACTIVATED");
    },
  };
}
