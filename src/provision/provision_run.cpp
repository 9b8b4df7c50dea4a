#include "provision/provision_run.h"

#include <algorithm>
#include <mutex>

#include "core/util.h"
#include "protect/hidden.h"
#include "provision/oauth_broker.h"
#include "provision/provision_steps.h"
#include "provision/run_context.h"
#include "provision/setup_state_file.h"

namespace cva {
namespace {

bool has_step(const SetupState& state, ProvisionStep step) {
  return std::find(state.completed_steps.begin(), state.completed_steps.end(), step) !=
         state.completed_steps.end();
}

// One step: a finished one that still holds is only reported, any other runs. A failure is reported for the
// step with the detail of its last "active" message.
Result<void> run_step(ProvisionRun& run, ProvisionStep step) {
  Result<void> outcome;
  if (has_step(run.state, step)) {
    auto holds = step_still_done(run, step);
    if (!holds) {
      outcome = holds.error();
    } else if (*holds) {
      run.progress.finished(step);
      return {};
    }
  }
  if (outcome) outcome = run_provision_step(run, step);
  if (!outcome) run.progress.failed(step);
  return outcome;
}

}  // namespace

Result<ProvisionHttp> make_provision_http(const CommandContext& ctx, std::string_view management_base,
                                          std::string_view broker_base,
                                          std::optional<std::string_view> project_ref,
                                          std::optional<std::string_view> server_url) {
  auto allowed = allowed_hosts(management_base, broker_base, project_ref, server_url);
  return build_http_client(std::move(allowed),
                           ctx.provision_http_options ? *ctx.provision_http_options : HttpReach{});
}

Result<ProvisionHttp> run_http(const ProvisionRun& run) {
  const auto& state = run.state;
  return make_provision_http(
      run.ctx, run.management_base.view(), run.broker_base.view(),
      state.project_ref ? std::optional<std::string_view>(*state.project_ref) : std::nullopt,
      state.server_url ? std::optional<std::string_view>(*state.server_url) : std::nullopt);
}

ManagementApi run_management_api(ProvisionRun& run, ProvisionHttp& http) {
  return ManagementApi{http, std::string(run.management_base.view()), [&run, &http]() {
                         return refresh_access_token({http, run.broker_base.view()}, run.state, run.file,
                                                     run.ctx.state.provision, unix_time_now());
                       }};
}

Result<void> mark_step_done(ProvisionRun& run, ProvisionStep step) {
  if (!has_step(run.state, step)) run.state.completed_steps.push_back(step);
  if (auto saved = save_setup_state(run.file.path, run.state, run.file.keys); !saved) return saved.error();
  run.progress.finished(step);
  return {};
}

void to_json(Json& json, const ProvisionRunResult& result) {
  json = Json::object();
  json["backendUrl"] = result.backend_url;
  json["publishableKey"] = result.publishable_key;
}

Result<ProvisionRunResult> provision_run(CommandContext& ctx, const ProvisionRunArgs& args) {
  ProvisionState& provision = ctx.state.provision;
  const std::lock_guard permit(provision.run_permit);
  provision.cancel = false;

  SecretString management_base = management_api_base_url();
  SecretString broker_base = oauth_broker_base_url();
  if (management_base.empty() || broker_base.empty()) return AppError::internal();
  auto bundle_dir = server_bundle_dir(ctx.executable_path());
  if (!bundle_dir) return bundle_dir.error();
  auto bundle = load_server_bundle(*bundle_dir);
  if (!bundle) return bundle.error();

  auto file = find_state_file(ctx);
  if (!file) return file.error();
  auto loaded = load_setup_state(file->path, file->keys);
  if (!loaded) return loaded.error();
  if (!*loaded) return AppError::not_allowed();

  auto target = parse_provision_target(args.target);
  if (!target) return target.error();
  SetupState& state = **loaded;
  if (auto recorded = record_target(state, *target); !recorded) return recorded.error();
  (void)ensure_setup_secret(state);
  if (auto saved = save_setup_state(file->path, state, file->keys); !saved) return saved.error();

  const auto plan = provision_plan(target->kind);
  ProvisionRun run{ctx,
                   std::move(*target),
                   std::move(*file),
                   std::move(state),
                   std::move(*bundle),
                   std::move(management_base),
                   std::move(broker_base),
                   StepProgress(args.on_progress, static_cast<std::uint32_t>(plan.size()))};
  for (const ProvisionStep step : plan) {
    if (provision.cancel) {
      run.progress.failed(step);
      return AppError::cancelled();
    }
    if (auto ran = run_step(run, step); !ran) return ran.error();
  }
  if (!run.state.backend_url || !run.state.publishable_key) return AppError::internal();
  return ProvisionRunResult{*run.state.backend_url, *run.state.publishable_key};
}

}  // namespace cva
