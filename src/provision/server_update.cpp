/*
 * Updates an already connected server in a fixed series of steps. The saved address decides the
 * kind of server: a cloud project is reached through the Management API with the held access, and
 * any other address through its gateway with the service key from the arguments. Access,
 * connection and bundle are all checked before the first step, so bad input stops the update with
 * nothing applied. The steps then run one at a time, with progress reported around each, and the
 * first failure ends the update.
 */
#include "provision/server_update.h"

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>

#include "connection/backend_url.h"
#include "connection/connection.h"
#include "core/util.h"
#include "protect/hidden.h"
#include "provision/deploy_functions.h"
#include "provision/gateway_sql_runner.h"
#include "provision/management_api.h"
#include "provision/oauth_broker.h"
#include "provision/run_context.h"
#include "provision/server_sql.h"
#include "provision/step_progress.h"

namespace cva {
namespace {

constexpr std::size_t kCloudRefLength = 20;

// The version is recorded last, so the server does not claim the new version until the steps
// before it have succeeded.
constexpr std::array kCloudUpdate = {ProvisionStep::migrations, ProvisionStep::deploy_functions,
                                     ProvisionStep::server_config};
// The connect step comes first to try the address and key before any migration is sent.
constexpr std::array kSelfHostedUpdate = {ProvisionStep::connect, ProvisionStep::migrations,
                                          ProvisionStep::server_config};

// The reference of a cloud project's address, "https://" + 20 of [a-z0-9] + "." + the project domain, and
// nothing for any other address.
std::optional<std::string> cloud_project_ref(std::string_view backend_url) {
  constexpr std::string_view scheme = "https://";
  const std::string suffix = "." + std::string(kHostedProjectDomain);
  if (!backend_url.starts_with(scheme) || !backend_url.ends_with(suffix)) return std::nullopt;
  // The scheme contains no dot and the suffix starts with one, so the two cannot overlap and the
  // length cannot wrap below zero.
  const std::string_view ref =
      backend_url.substr(scheme.size(), backend_url.size() - scheme.size() - suffix.size());
  if (ref.size() != kCloudRefLength || !is_project_ref(ref)) return std::nullopt;
  return std::string(ref);
}

// The saved connection, read as `connection_load` reads it; an update needs one.
Result<ConnectionRecord> saved_connection(CommandContext& ctx) {
  auto record = connection_load(ctx, NoArgs{});
  if (!record) return record.error();
  if (!*record) return AppError::not_allowed();
  return std::move(**record);
}

}  // namespace

void to_json(Json& json, const UpdateServerResult& result) {
  json = Json::object();
  json["serverVersion"] = result.server_version;
}

Result<UpdateServerResult> provision_update_server(CommandContext& ctx, const UpdateServerArgs& args) {
  ProvisionState& provision = ctx.state.provision;
  // Held until the function returns, so a second update waits here instead of running alongside.
  const std::lock_guard permit(provision.run_permit);
  // Reset only after the lock is taken; earlier, it could erase a cancel meant for the run still
  // holding it.
  provision.cancel = false;

  // Copied under the lock and used after its release, so slow requests do not block others that
  // need the access. It may stay empty, which matters only for a cloud project.
  std::optional<SupabaseAccess> access;
  {
    auto held = lock_state(provision.access);
    if (!held) return held.error();
    if (**held) access = copy_access(***held);
  }
  const SecretString broker_base = oauth_broker_base_url();
  const SecretString management_base = management_api_base_url();
  if (management_base.empty() || broker_base.empty()) return AppError::internal();

  auto connection = saved_connection(ctx);
  if (!connection) return connection.error();
  auto bundle_dir = server_bundle_dir(ctx.executable_path());
  if (!bundle_dir) return bundle_dir.error();
  auto bundle = load_server_bundle(*bundle_dir);
  if (!bundle) return bundle.error();

  const auto ref = cloud_project_ref(connection->backend_url);
  std::optional<std::string> server_url;
  // From here on exactly one of ref and server_url is set, and later choices rest on that.
  if (ref) {
    if (!access) return AppError(AppError::Kind::SupabaseAccessNeeded);
  } else {
    // A missing or empty key reports that access is needed; a key that is present but malformed
    // reports an invalid code below.
    if (!args.service_key || args.service_key->empty()) return AppError(AppError::Kind::SupabaseAccessNeeded);
    server_url = normalize_backend_url(connection->backend_url);
    if (!is_valid_service_key(args.service_key->view()) || !server_url) return AppError::invalid_code();
  }

  auto http = make_provision_http(ctx, management_base.view(), broker_base.view(),
                                  ref ? std::optional<std::string_view>(*ref) : std::nullopt,
                                  server_url ? std::optional<std::string_view>(*server_url) : std::nullopt);
  if (!http) return http.error();
  // Each request takes a fresh token; a refresh rotates the copy and the credential in memory alike.
  const ManagementApi api{
      *http, std::string(management_base.view()), [&]() -> Result<SecretString> {
        return refresh_held_access_token({*http, broker_base.view()}, *access, provision, unix_time_now());
      }};
  std::unique_ptr<SqlRunner> runner;
  if (ref) {
    runner = std::make_unique<ManagementSqlRunner>(api, *ref);
  } else {
    runner = std::make_unique<GatewaySqlRunner>(*http, *server_url, SecretString(args.service_key->view()));
  }

  // The 3 is the length of both step lists and has to change with them.
  StepProgress progress(args.on_progress, 3);
  const auto step_work = [&](ProvisionStep step) -> Result<void> {
    switch (step) {
      case ProvisionStep::connect: {
        auto rows = runner->run_sql("select 1;");
        if (!rows) return rows.error();
        return {};
      }
      case ProvisionStep::migrations:
        return apply_migrations(*runner, *bundle,
                                [&](std::string_view detail) { progress.active(step, std::string(detail)); });
      // Dereferencing ref holds because this step appears only in the cloud list.
      case ProvisionStep::deploy_functions:
        return deploy_functions(api, *ref, *bundle,
                                [&](std::string_view detail) { progress.active(step, std::string(detail)); });
      // Only the version is written; the server key and addresses set by configure_server stay as
      // they are.
      case ProvisionStep::server_config:
        return set_server_version(*runner, *bundle);
      default:
        return AppError::internal();
    }
  };
  const std::span<const ProvisionStep> steps =
      ref ? std::span<const ProvisionStep>(kCloudUpdate) : std::span<const ProvisionStep>(kSelfHostedUpdate);
  for (const ProvisionStep step : steps) {
    // Looked at between steps, so this check does not interrupt a running one. A cancel during the
    // migrations stops before the next step and keeps what was applied; the next update skips the
    // recorded migrations.
    if (provision.cancel) {
      progress.failed(step);
      return AppError::cancelled();
    }
    progress.active(step);
    if (auto done = step_work(step); !done) {
      progress.failed(step);
      return done.error();
    }
    progress.finished(step);
  }
  return UpdateServerResult{bundle->manifest.server_version};
}

}  // namespace cva
