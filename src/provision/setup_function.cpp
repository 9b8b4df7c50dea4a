/*
 * Asks the server's setup-company function for its status and turns the answer into setup state.
 * setup_company_status sends the request to the address called_backend_url picks, and one of the
 * two accept functions then judges the response. Each of them writes to the state only after its
 * last check has passed, so a refused answer leaves the state as it was.
 */
#include "provision/setup_function.h"

#include <algorithm>
#include <array>

#include "connection/backend_url.h"

namespace cva {
namespace {

constexpr std::string_view kSetupSecretHeader = "x-corvaneai-setup-secret";

// Codes listed in the table below reach the caller unchanged; accept_setup_status folds any other
// into the general refusal.
struct KnownCode {
  std::string_view text;
  AppError error;
};
constexpr std::array<KnownCode, 6> kSetupCodes = {{
    {"OAUTH_REFUSED", AppError::code("OAUTH_REFUSED")},
    {"OAUTH_UNAVAILABLE", AppError::code("OAUTH_UNAVAILABLE")},
    {"SETUP_DONE", AppError::code("SETUP_DONE")},
    {"FORBIDDEN", AppError::code("FORBIDDEN")},
    {"BAD_REQUEST", AppError::code("BAD_REQUEST")},
    {"RATE_LIMITED", AppError::code("RATE_LIMITED")},
}};

// The view points into the JSON value, so it is valid only while the response lives; callers copy
// it before storing it in the state.
std::optional<std::string_view> string_at(const WipedJson& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  const auto& text = it->get_ref<const WipedString&>();
  return std::string_view(text.data(), text.size());
}

// Expects the form {"error": {"code": "..."}}; any other shape gives no code.
std::optional<std::string_view> error_code(const JsonResponse& response) {
  if (!response.json || !response.json->is_object()) return std::nullopt;
  const auto error = response.json->find("error");
  return error == response.json->end() ? std::nullopt : string_at(*error, "code");
}

}  // namespace

bool is_publishable_key(std::string_view key) {
  return !key.empty() && key.size() <= kMaxPublishableKeyBytes &&
         std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
         });
}

Result<std::string> target_backend_url(const SetupState& state) {
  // Each branch excludes only the opposite provider. A state that names neither can use both, with
  // the project reference tried first.
  if (state.provider != ServerProvider::self_hosted && state.project_ref &&
      is_project_ref(*state.project_ref))
    return "https://" + *state.project_ref + "." + std::string(kHostedProjectDomain);
  if (state.provider != ServerProvider::supabase_cloud && state.server_url) {
    if (auto normalised = normalize_backend_url(*state.server_url)) return std::move(*normalised);
  }
  return AppError::internal();
}

Result<std::string> called_backend_url(const SetupState& state) {
  // An address already accepted into the state wins over one derived from the target.
  if (!state.backend_url) return target_backend_url(state);
  std::string backend = *state.backend_url;
  while (backend.ends_with('/')) backend.pop_back();
  // Trailing slashes are gone by now, because the caller appends "/functions/v1/..." and would
  // otherwise produce a double slash.
  return backend;
}

Result<JsonResponse> setup_company_status(ProvisionHttp& http, const SetupState& state) {
  // Fetched first, so without a setup secret no request is sent.
  auto secret = setup_secret_of(state);
  if (!secret) return secret.error();
  auto backend = called_backend_url(state);
  if (!backend) return backend.error();
  JsonRequest request;
  request.method = HttpMethod::post;
  request.url = *backend + "/functions/v1/setup-company";
  request.headers.emplace_back(std::string(kSetupSecretHeader), std::move(*secret));
  request.body = WipedJson{{"action", "status"}};
  return send_json_request(http, request);
}

Result<void> accept_setup_status(SetupState& state, const JsonResponse& response) {
  if (response.status != 200) {
    const auto code = error_code(response);
    // An absent code compares unequal to each entry and so ends as the general refusal.
    const auto known = std::find_if(kSetupCodes.begin(), kSetupCodes.end(),
                                    [&](const KnownCode& k) { return code == k.text; });
    return known == kSetupCodes.end() ? AppError(AppError::Kind::SupabaseRefused) : known->error;
  }
  // The comparison is with a JSON boolean, so the string "true" or the number 1 does not count.
  const bool ok = response.json && response.json->is_object() && response.json->contains("ok") &&
                  response.json->at("ok") == true;
  const auto key = response.json ? string_at(*response.json, "publishableKey") : std::nullopt;
  if (!ok || !key || !is_publishable_key(*key)) return AppError(AppError::Kind::SupabaseRefused);
  // Worked out before either field is assigned, so a failure here cannot leave a new key beside an
  // old address.
  auto backend = target_backend_url(state);
  if (!backend) return backend.error();
  state.backend_url = std::move(*backend);
  state.publishable_key = std::string(*key);
  return {};
}

Result<void> accept_functions_status(SetupState& state, const JsonResponse& response,
                                     std::string_view server_version) {
  // Tested first because this answer has status 409, which the checks below would report as
  // missing functions.
  if (setup_done_answer(response)) return AppError::code("SETUP_DONE");
  const bool ok = response.status == 200 && response.json && response.json->is_object() &&
                  response.json->contains("ok") && response.json->at("ok") == true;
  const auto version = ok ? string_at(*response.json, "serverVersion") : std::nullopt;
  const auto key = ok ? string_at(*response.json, "publishableKey") : std::nullopt;
  // The version must match exactly, so older functions that still answer correctly count as
  // missing until the new ones respond.
  if (!version || *version != server_version || !key || !is_publishable_key(*key))
    return AppError(AppError::Kind::ServerFunctionsMissing);
  state.publishable_key = std::string(*key);
  return {};
}

bool setup_done_answer(const JsonResponse& response) {
  // Both parts are needed: a 409 with another code, or this code under another status, does not
  // count.
  return response.status == 409 && error_code(response) == "SETUP_DONE";
}

}  // namespace cva
