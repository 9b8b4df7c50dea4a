#pragma once

#include "core/app_error.h"
#include "provision/run_context.h"

namespace cva {

// Whether a step an earlier run finished still holds on the server; never true for the steps that must always
// run again. A check that cannot be made fails the step with its error.
Result<bool> step_still_done(ProvisionRun& run, ProvisionStep step);

// The step's own work, from its "active" message to `mark_step_done`. "INTERNAL" for a step outside the
// target's plan.
Result<void> run_provision_step(ProvisionRun& run, ProvisionStep step);

}  // namespace cva
