#pragma once

#include <string>

#include "commands/commands.h"
#include "provision/management_api.h"
#include "provision/provision_context.h"
#include "provision/provision_target.h"
#include "provision/server_bundle.h"
#include "provision/setup_state.h"
#include "provision/step_progress.h"

namespace cva {

// Where the database of a self-hosted stack reaches the stack's functions: its API gateway inside the stack.
inline constexpr std::string_view kSelfHostedFunctionsUrl = "http://kong:8000";

// Everything one run works with; the state is the run's working copy, saved after every change.
struct ProvisionRun {
  CommandContext& ctx;
  ProvisionTarget target;
  StateFile file;
  SetupState state;
  ServerBundle bundle;
  SecretString management_base;
  SecretString broker_base;
  StepProgress progress;
};

// A client for the origins the run may address now: the Management API, the broker, and the project or
// server the state names at this moment.
Result<ProvisionHttp> make_provision_http(const CommandContext& ctx, std::string_view management_base,
                                          std::string_view broker_base,
                                          std::optional<std::string_view> project_ref,
                                          std::optional<std::string_view> server_url);
Result<ProvisionHttp> run_http(const ProvisionRun& run);

// The Management API through `http`, each request with a token refreshed into the run's working state.
ManagementApi run_management_api(ProvisionRun& run, ProvisionHttp& http);

// Counts the step finished in the state, saves it (a failed save fails the step) and reports it.
Result<void> mark_step_done(ProvisionRun& run, ProvisionStep step);

}  // namespace cva
