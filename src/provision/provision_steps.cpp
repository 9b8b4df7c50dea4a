/*
 * Carries out one step of a server's setup at a time, or checks whether a step done earlier still
 * holds. Both entry points refuse a step outside the target's plan, build the HTTP client and then
 * switch on the step. The steps hand results on through `run.state`: the organisation, then the
 * project reference, then the keys and addresses, so the plan's order matters. Work in SQL goes
 * through one helper that picks the runner for the kind of target. A step function returns early
 * with an error or ends in `mark_step_done`, so a failed step is not counted as done.
 */
#include "provision/provision_steps.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/util.h"
#include "provision/deploy_functions.h"
#include "provision/gateway_sql_runner.h"
#include "provision/server_sql.h"
#include "provision/setup_function.h"
#include "provision/setup_state_file.h"

namespace cva {
namespace {

using Clock = std::chrono::steady_clock;

// The alphabet has 62 characters, letters and digits only. The byte limit below depends on that
// count: 62 * 4 = 248, so bytes 0 to 247 hit each character exactly four times. Change the
// alphabet and the limit must change too.
constexpr std::string_view kPasswordAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kPasswordLength = 32;
// Twice the password's length: only 8 of 256 byte values are thrown away, so one batch is nearly
// always enough. The loop in `database_password` draws another when it is not.
constexpr std::size_t kPasswordRandomBatch = 64;
// Bytes above this would favour the first letters of the alphabet.
constexpr std::uint8_t kLargestUnbiasedByte = 247;
// Checks after one write, with a pause between them. With two writes that makes at most 8 checks
// and 6 pauses before the step fails.
constexpr int kAuthChecksPerWrite = 4;
constexpr int kAuthWrites = 2;
// A function just deployed may answer 404 for a short while; it is asked this many times in all.
constexpr int kSettleAttempts = 4;
constexpr auto kAuthSettingsTimeout = std::chrono::seconds(30);
constexpr auto kProjectListTimeout = std::chrono::seconds(30);

bool self_hosted(const ProvisionRun& run) {
  return run.target.kind == ProvisionTarget::Kind::self_hosted;
}

// The value must hold a string, or `get_ref` throws. The view points into the JSON value, so it is
// good only while that value lives; returning a view avoids an extra copy of the text in ordinary
// memory.
std::string_view text_of(const WipedJson& value) {
  const auto& text = value.get_ref<const WipedString&>();
  return {text.data(), text.size()};
}

// A missing member and one of another type both give null, so callers compare the result directly:
// null equals no actual text.
std::optional<std::string_view> string_member(const WipedJson& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return text_of(*it);
}

// Runs `body` with the target's SQL runner: the gateway with the service key, or the project's query
// endpoint.
template <class Body>
auto with_sql_runner(ProvisionRun& run, ProvisionHttp& http, const ManagementApi& api, Body&& body)
    -> decltype(body(std::declval<SqlRunner&>())) {
  // A self-hosted run needs its address and service key in the state before any SQL step;
  // `record_target` puts both there. `api` is not used on this path.
  if (self_hosted(run)) {
    if (!run.state.server_url || !run.state.service_key) return AppError::internal();
    // The runner gets its own copy of the key, and the state keeps its own for later steps. The
    // runner lives only for the call, so `body` must not keep a reference to it.
    GatewaySqlRunner runner(http, *run.state.server_url, SecretString(run.state.service_key->view()));
    return body(runner);
  }
  auto ref = project_ref_of(run.state);
  if (!ref) return ref.error();
  ManagementSqlRunner runner(api, *ref);
  return body(runner);
}

// The setup function's status, asked again while it answers 404 as a function may right after deployment.
Result<JsonResponse> settled_setup_status(ProvisionRun& run, ProvisionHttp& http) {
  // Only a 404 is asked again. A failed request or another status goes back at once, and the
  // fourth answer is returned even if it is a 404, so there are at most three pauses and the
  // caller judges the last answer.
  for (int attempt = 1;; ++attempt) {
    auto response = setup_company_status(http, run.state);
    if (!response || response->status != 404 || attempt == kSettleAttempts) return response;
    std::this_thread::sleep_for(run.ctx.provision_timing.settle_interval);
  }
}

SecretString database_password() {
  SecretString password;
  SecretBytes pool(kPasswordRandomBatch);
  while (password.size() < kPasswordLength) {
    random_bytes(pool.span());
    for (const std::uint8_t byte : pool.span()) {
      // Skips bytes that would make the choice uneven, and the rest of the batch once the password
      // is full. For example, byte 65 gives 65 % 62 = 3, the letter D, while 250 is dropped.
      if (byte > kLargestUnbiasedByte || password.size() == kPasswordLength) continue;
      const char c = kPasswordAlphabet[byte % kPasswordAlphabet.size()];
      password.append(std::string_view(&c, 1));
    }
  }
  return password;
}

// The project an earlier creation request may have made: same organisation and name, not removed.
Result<std::optional<std::string>> earlier_project(ProvisionRun& run, const ManagementApi& api) {
  // The caller makes sure that the state holds both the organisation and the name, so a project
  // lacking either member cannot match by null equalling null.
  JsonRequest request;
  request.timeout = kProjectListTimeout;
  const auto response = management_send(api, "/v1/projects", std::move(request));
  if (!response) return response.error();
  if (auto ok = management_status(*response); !ok) return ok.error();
  if (!response->json || !response->json->is_array()) return AppError(AppError::Kind::SupabaseRefused);
  for (const WipedJson& project : *response->json) {
    if (!project.is_object()) continue;
    auto organization = string_member(project, "organization_slug");
    // The id stands in only when the slug member is absent. A slug that is present but not a
    // string leaves the organisation null, and the project is passed over.
    if (!organization && !project.contains("organization_slug"))
      organization = string_member(project, "organization_id");
    const auto name = string_member(project, "name");
    const auto status = string_member(project, "status");
    const auto ref = string_member(project, "ref");
    // A project without a status still counts, as null differs from "REMOVED". The reference is
    // checked for its form before use, since later steps build request paths from it.
    if (organization == run.state.organization_slug && name == run.state.project_name &&
        status != "REMOVED" && ref && is_project_ref(*ref))
      return std::optional<std::string>(std::string(*ref));
  }
  return std::optional<std::string>();
}

// Shared by a project found again and one just created. The database password is dropped from the
// state here, as soon as the project's reference is known; the region recorded is the constant,
// not one read from an answer.
Result<void> use_project(ProvisionRun& run, std::string ref) {
  run.state.project_ref = std::move(ref);
  run.state.region = std::string(kProjectRegion);
  run.state.db_password.reset();
  return mark_step_done(run, ProvisionStep::create_project);
}

Result<void> create_project_step(ProvisionRun& run, ProvisionHttp& http) {
  run.progress.active(ProvisionStep::create_project);
  // A known reference means there is nothing to create, so a repeated run does not ask for a
  // second project.
  if (run.state.project_ref) return mark_step_done(run, ProvisionStep::create_project);
  if (!run.state.organization_slug) return AppError::internal();
  const ManagementApi api = run_management_api(run, http);
  // Both fields together mean that an earlier run sent a request, or was about to. The search uses
  // the name saved then, not the target's present one, which may differ. If nothing is found, a
  // new request follows.
  if (run.state.create_requested_at && run.state.project_name) {
    auto earlier = earlier_project(run, api);
    if (!earlier) return earlier.error();
    if (*earlier) return use_project(run, std::move(**earlier));
  }
  // Kept so that a refused request can be undone in the state: the three fields are overwritten
  // just below.
  auto before_name = run.state.project_name;
  auto before_time = run.state.create_requested_at;
  std::optional<SecretString> before_password;
  if (run.state.db_password) before_password = SecretString(run.state.db_password->view());

  // Recorded before sending, so a run that never sees the answer looks for the project it may have made.
  run.state.project_name = run.target.project_name;
  run.state.create_requested_at = unix_time_now();
  run.state.db_password = database_password();
  // A failed save stops the step before anything is sent; otherwise a project could exist with no
  // record by which to find it.
  if (auto saved = save_setup_state(run.file.path, run.state, run.file.keys); !saved) return saved.error();
  std::uint16_t status = 0;
  auto ref = create_project(
      api, {*run.state.project_name, *run.state.organization_slug, *run.state.db_password}, &status);
  if (!ref) {
    // A 4xx answer means the request was refused, so the old values go back and are saved. With a
    // 5xx, or no answer and `status` still 0, the project may exist all the same: the record
    // stays, and the next run searches for it first.
    if (status >= 400 && status <= 499) {
      run.state.project_name = std::move(before_name);
      run.state.create_requested_at = before_time;
      run.state.db_password = std::move(before_password);
      if (auto saved = save_setup_state(run.file.path, run.state, run.file.keys); !saved)
        return saved.error();
    }
    return ref.error();
  }
  return use_project(run, std::move(*ref));
}

Result<void> wait_project_step(ProvisionRun& run, ProvisionHttp& http) {
  run.progress.active(ProvisionStep::wait_project);
  auto ref = project_ref_of(run.state);
  if (!ref) return ref.error();
  const ManagementApi api = run_management_api(run, http);
  const ProvisionTiming& timing = run.ctx.provision_timing;
  const auto began = Clock::now();
  while (true) {
    auto status = project_status(api, *ref);
    if (!status) return status.error();
    if (*status == "ACTIVE_HEALTHY") return mark_step_done(run, ProvisionStep::wait_project);
    if (*status == "INIT_FAILED" || *status == "REMOVED") return AppError(AppError::Kind::SupabaseRefused);
    // Stops when the next pause would pass the deadline, not after it has passed. With a pause of
    // 3 s and a deadline of 10 s, checks at about 0, 3, 6 and 9 s are made, and the last gives up
    // because 9 + 3 > 10. The steady clock keeps changes of the system time out of this.
    if (Clock::now() - began + timing.poll_interval > timing.project_deadline)
      return AppError(AppError::Kind::ProjectNotReady);
    std::this_thread::sleep_for(timing.poll_interval);
  }
}

Result<void> api_keys_step(ProvisionRun& run, ProvisionHttp& http) {
  run.progress.active(ProvisionStep::api_keys);
  auto ref = project_ref_of(run.state);
  if (!ref) return ref.error();
  const ManagementApi api = run_management_api(run, http);
  auto keys = list_api_keys(api, *ref);
  if (!keys) return keys.error();
  // Creates only the types that are missing, so running the step again after a partial failure
  // does not duplicate the keys already made.
  for (const std::string& type : missing_api_key_types(*keys)) {
    if (auto created = create_api_key(api, *ref, type); !created) return created.error();
  }
  return mark_step_done(run, ProvisionStep::api_keys);
}

Result<void> auth_config_step(ProvisionRun& run, ProvisionHttp& http) {
  run.progress.active(ProvisionStep::auth_config);
  auto ref = project_ref_of(run.state);
  if (!ref) return ref.error();
  const ManagementApi api = run_management_api(run, http);
  // A successful write is not taken as proof: the settings are read back until they match. If four
  // checks see no match, the settings are written once more; an error from a write or a check ends
  // the step without another try.
  for (int write = 0; write < kAuthWrites; ++write) {
    if (auto written = write_auth_config(api, *ref); !written) return written.error();
    for (int check = 0; check < kAuthChecksPerWrite; ++check) {
      // No pause before the first check, so settings that show at once cost no waiting.
      if (check > 0) std::this_thread::sleep_for(run.ctx.provision_timing.poll_interval);
      auto matches = auth_config_matches(api, *ref);
      if (!matches) return matches.error();
      if (*matches) return mark_step_done(run, ProvisionStep::auth_config);
    }
  }
  return AppError(AppError::Kind::SupabaseRefused);
}

Result<void> migrations_step(ProvisionRun& run, ProvisionHttp& http) {
  run.progress.active(ProvisionStep::migrations);
  const ManagementApi api = run_management_api(run, http);
  // Progress details are sent under the same step, so the wizard can show what is being applied
  // while the step stays active. The callback refers to `run`, which outlives the call.
  auto applied = with_sql_runner(run, http, api, [&](SqlRunner& runner) {
    return apply_migrations(runner, run.bundle, [&](std::string_view detail) {
      run.progress.active(ProvisionStep::migrations, std::string(detail));
    });
  });
  if (!applied) return applied.error();
  return mark_step_done(run, ProvisionStep::migrations);
}

Result<void> server_config_step(ProvisionRun& run, ProvisionHttp& http) {
  run.progress.active(ProvisionStep::server_config);
  // An existing project may already have been set up. The question comes before any configuration
  // is written, so that such a project is left as it is and the run ends with "SETUP_DONE".
  if (run.target.kind == ProvisionTarget::Kind::supabase_cloud_existing) {
    auto status = setup_company_status(http, run.state);
    if (!status) return status.error();
    if (setup_done_answer(*status)) return AppError::code("SETUP_DONE");
  }
  auto backend = target_backend_url(run.state);
  if (!backend) return backend.error();
  auto secret = setup_secret_of(run.state);
  if (!secret) return secret.error();
  // The server is told the broker's origin; the base address's path names this application's routes only.
  const auto broker_origin = origin_of_https_url(run.broker_base.view());
  if (!broker_origin) return AppError::internal();
  // The second address is the one that differs by kind: a self-hosted server gets the fixed
  // functions address, a cloud project its backend address again. `*secret` is moved from here, so
  // it must not be read afterwards.
  const ServerConfigArgs args{
      *backend,           self_hosted(run) ? std::string(kSelfHostedFunctionsUrl) : *backend,
      *broker_origin,     std::string(kSelfHostedFunctionsUrl),
      std::move(*secret), run.target.client_slug};
  const ManagementApi api = run_management_api(run, http);
  auto configured = with_sql_runner(
      run, http, api, [&](SqlRunner& runner) { return configure_server(runner, args, run.bundle); });
  if (!configured) return configured.error();
  return mark_step_done(run, ProvisionStep::server_config);
}

Result<void> deploy_functions_step(ProvisionRun& run, ProvisionHttp& http) {
  run.progress.active(ProvisionStep::deploy_functions);
  auto ref = project_ref_of(run.state);
  if (!ref) return ref.error();
  const ManagementApi api = run_management_api(run, http);
  auto deployed = deploy_functions(api, *ref, run.bundle, [&](std::string_view detail) {
    run.progress.active(ProvisionStep::deploy_functions, std::string(detail));
  });
  if (!deployed) return deployed.error();
  return mark_step_done(run, ProvisionStep::deploy_functions);
}

Result<void> health_check_step(ProvisionRun& run, ProvisionHttp& http) {
  run.progress.active(ProvisionStep::health_check);
  // Asks with retries because in the cloud plan this step follows straight after deployment. A 404
  // that outlasts them goes to `accept_setup_status` like any other answer.
  auto status = settled_setup_status(run, http);
  if (!status) return status.error();
  if (auto accepted = accept_setup_status(run.state, *status); !accepted) return accepted.error();
  return mark_step_done(run, ProvisionStep::health_check);
}

Result<void> connect_step(ProvisionRun& run, ProvisionHttp& http) {
  run.progress.active(ProvisionStep::connect);
  const ManagementApi api = run_management_api(run, http);
  auto connected = with_sql_runner(run, http, api, [](SqlRunner& runner) -> Result<void> {
    // A query that reads no table and changes nothing; its success shows that the address and the
    // key work before the migrations rely on them.
    auto rows = runner.run_sql("select 1;");
    if (!rows) return rows.error();
    return {};
  });
  if (!connected) return connected.error();
  return mark_step_done(run, ProvisionStep::connect);
}

Result<void> check_functions_step(ProvisionRun& run, ProvisionHttp& http) {
  run.progress.active(ProvisionStep::check_functions);
  auto status = settled_setup_status(run, http);
  if (!status) return status.error();
  // Unlike the health check, this also passes the bundle's server version, against which the
  // function's answer is judged.
  auto accepted = accept_functions_status(run.state, *status, run.bundle.manifest.server_version);
  if (!accepted) return accepted.error();
  return mark_step_done(run, ProvisionStep::check_functions);
}

Result<void> check_auth_step(ProvisionRun& run, ProvisionHttp& http) {
  run.progress.active(ProvisionStep::check_auth);
  // The key must already be in the state; this step does not fetch it. Since `forget_steps` clears
  // it when the server changes, a key of the former server does not get this far.
  if (!run.state.publishable_key || !is_publishable_key(*run.state.publishable_key))
    return AppError::internal();
  // The address is stored only by the last step; until then the setup call's rule names it.
  auto backend = called_backend_url(run.state);
  if (!backend) return backend.error();
  JsonRequest request;
  request.url = *backend + "/auth/v1/settings";
  request.timeout = kAuthSettingsTimeout;
  request.headers.emplace_back("apikey", SecretString(*run.state.publishable_key));
  auto response = send_json_request(http, request);
  if (!response) return response.error();
  // A refused key is reported apart from wrong settings: 401 and 403 give
  // `ServerFunctionsMissing`, while a 200 whose content fails the check gives
  // `ServerAuthSettings`.
  if (response->status == 401 || response->status == 403)
    return AppError(AppError::Kind::ServerFunctionsMissing);
  if (response->status != 200) return AppError(AppError::Kind::SupabaseRefused);
  if (!response->json || !auth_settings_ok(*response->json))
    return AppError(AppError::Kind::ServerAuthSettings);
  return mark_step_done(run, ProvisionStep::check_auth);
}

bool in_plan(const ProvisionRun& run, ProvisionStep step) {
  const auto plan = provision_plan(run.target.kind);
  return std::find(plan.begin(), plan.end(), step) != plan.end();
}

}  // namespace

// True lets a finished step stand, false means it has to be done again, and an error means the
// question could not be answered. It sends no progress messages and does not mark steps.
Result<bool> step_still_done(ProvisionRun& run, ProvisionStep step) {
  if (!in_plan(run, step)) return AppError::internal();
  auto http = run_http(run);
  if (!http) return http.error();
  const ManagementApi api = run_management_api(run, *http);
  switch (step) {
    case ProvisionStep::supabase_access: {
      const auto response = management_request(api, HttpMethod::get, "/v1/organizations");
      if (!response) return response.error();
      if (auto ok = management_status(*response); !ok) return ok.error();
      return true;
    }
    // These two look only at the state, without asking the server. Whether the project is really
    // there and healthy is left to the check for `wait_project`.
    case ProvisionStep::organization:
      return run.state.organization_slug.has_value();
    case ProvisionStep::create_project:
      return run.state.project_ref.has_value();
    case ProvisionStep::wait_project: {
      auto ref = project_ref_of(run.state);
      if (!ref) return ref.error();
      const auto response = management_request(api, HttpMethod::get, "/v1/projects/" + *ref);
      if (!response) return response.error();
      // A status outside 2xx or an unexpected body gives false and not an error, unlike the access
      // check above; the step then runs again and does its own waiting.
      return response->status >= 200 && response->status <= 299 && response->json &&
             response->json->is_object() && string_member(*response->json, "status") == "ACTIVE_HEALTHY";
    }
    case ProvisionStep::api_keys: {
      auto ref = project_ref_of(run.state);
      if (!ref) return ref.error();
      auto keys = list_api_keys(api, *ref);
      if (!keys) return keys.error();
      return missing_api_key_types(*keys).empty();
    }
    case ProvisionStep::migrations:
      return with_sql_runner(run, *http, api,
                             [&](SqlRunner& runner) { return all_migrations_applied(runner, run.bundle); });
    case ProvisionStep::auth_config: {
      auto ref = project_ref_of(run.state);
      if (!ref) return ref.error();
      return auth_config_matches(api, *ref);
    }
    case ProvisionStep::server_config: {
      auto backend = target_backend_url(run.state);
      if (!backend) return backend.error();
      auto secret = setup_secret_of(run.state);
      if (!secret) return secret.error();
      return with_sql_runner(run, *http, api, [&](SqlRunner& runner) {
        return server_config_verified(runner, *secret, *backend);
      });
    }
    case ProvisionStep::deploy_functions: {
      // Asked once, without the retries used after a deployment: a 404 here simply gives false, so
      // the functions are deployed again.
      auto status = setup_company_status(*http, run.state);
      if (!status) return status.error();
      if (setup_done_answer(*status)) return AppError::code("SETUP_DONE");
      return status->status == 200;
    }
    case ProvisionStep::connect:
      return with_sql_runner(run, *http, api, [](SqlRunner& runner) -> Result<bool> {
        auto rows = runner.run_sql("select 1;");
        if (!rows) return rows.error();
        return true;
      });
    // The final checks have no lasting result to confirm, so they fall through to false and run
    // each time.
    case ProvisionStep::health_check:
    case ProvisionStep::check_functions:
    case ProvisionStep::check_auth:
      break;
  }
  return false;
}

Result<void> run_provision_step(ProvisionRun& run, ProvisionStep step) {
  if (!in_plan(run, step)) return AppError::internal();
  auto http = run_http(run);
  if (!http) return http.error();
  switch (step) {
    // A run cannot obtain access by itself: the step passes only if it was completed beforehand,
    // and reaching it here ends the run with a request for access.
    case ProvisionStep::supabase_access:
      run.progress.active(step);
      return AppError(AppError::Kind::SupabaseAccessNeeded);
    case ProvisionStep::organization: {
      run.progress.active(step);
      auto organizations = list_organizations(run_management_api(run, *http));
      if (!organizations) return organizations.error();
      // The chosen slug must be among the organisations this credential can list; only then does
      // it enter the state, where project creation reads it.
      const auto match =
          std::find_if(organizations->begin(), organizations->end(),
                       [&](const Organization& o) { return o.slug == run.target.organization_slug; });
      if (match == organizations->end()) return AppError(AppError::Kind::SupabaseRefused);
      run.state.organization_slug = match->slug;
      return mark_step_done(run, step);
    }
    case ProvisionStep::create_project:
      return create_project_step(run, *http);
    case ProvisionStep::wait_project:
      return wait_project_step(run, *http);
    case ProvisionStep::api_keys:
      return api_keys_step(run, *http);
    case ProvisionStep::migrations:
      return migrations_step(run, *http);
    case ProvisionStep::auth_config:
      return auth_config_step(run, *http);
    case ProvisionStep::server_config:
      return server_config_step(run, *http);
    case ProvisionStep::deploy_functions:
      return deploy_functions_step(run, *http);
    case ProvisionStep::health_check:
      return health_check_step(run, *http);
    case ProvisionStep::connect:
      return connect_step(run, *http);
    case ProvisionStep::check_functions:
      return check_functions_step(run, *http);
    case ProvisionStep::check_auth:
      return check_auth_step(run, *http);
  }
  return AppError::internal();
}

}  // namespace cva
