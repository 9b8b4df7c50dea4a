#include "provision/management_api.h"

#include <algorithm>
#include <cctype>

#include "core/unicode_text.h"

namespace cva {
namespace {

std::string project_path(std::string_view ref, std::string_view rest = "") {
  return "/v1/projects/" + std::string(ref) + std::string(rest);
}

Result<JsonResponse> checked_request(const ManagementApi& api, HttpMethod method, std::string_view path,
                                     std::optional<WipedJson> body = std::nullopt) {
  auto response = management_request(api, method, path, std::move(body));
  if (!response) return response.error();
  if (auto ok = management_status(*response); !ok) return ok.error();
  return response;
}

std::string_view string_view_of(const WipedJson& value) {
  const auto& text = value.get_ref<const WipedString&>();
  return {text.data(), text.size()};
}

bool has_member(const WipedJson& object, std::string_view key, std::string_view text) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() && string_view_of(*it) == text;
}

// A required setting as it must read: the same JSON kind and value (an integer as a non-negative integer).
bool setting_matches(const WipedJson& actual, const WipedJson& required) {
  if (required.is_boolean()) return actual.is_boolean() && actual.get<bool>() == required.get<bool>();
  if (required.is_number_unsigned()) {
    return (actual.is_number_unsigned() || (actual.is_number_integer() && actual.get<std::int64_t>() >= 0)) &&
           actual.get<std::uint64_t>() == required.get<std::uint64_t>();
  }
  return actual.is_string() && string_view_of(actual) == string_view_of(required);
}

}  // namespace

Result<JsonResponse> management_request(const ManagementApi& api, HttpMethod method, std::string_view path,
                                        std::optional<WipedJson> body) {
  JsonRequest request;
  request.method = method;
  request.body = std::move(body);
  return management_send(api, path, std::move(request));
}

Result<JsonResponse> management_send(const ManagementApi& api, std::string_view path, JsonRequest request) {
  auto token = api.access_token();
  if (!token) return token.error();
  request.url = join_url(api.base_url, path);
  request.bearer_token = std::move(*token);
  return send_json_request(api.http, request);
}

Result<void> management_status(const JsonResponse& response) {
  if (response.status >= 200 && response.status <= 299) return {};
  if (response.status == 401) return AppError(AppError::Kind::SupabaseAccessNeeded);
  return AppError(AppError::Kind::SupabaseRefused);
}

Result<std::string> project_ref_of(const SetupState& state) {
  if (!state.project_ref) return AppError::internal();
  return *state.project_ref;
}

std::optional<std::string> bounded_text_field(const WipedJson& object, std::string_view key,
                                              std::size_t max_chars) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  std::string_view text = string_view_of(*it);
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  const std::u32string chars = decode_utf8_lossy(text);
  if (chars.empty() || chars.size() > max_chars || std::any_of(chars.begin(), chars.end(), [](char32_t c) {
        return c < 0x20 || (c >= 0x7F && c <= 0x9F);
      })) {
    return std::nullopt;
  }
  return std::string(text);
}

std::optional<Organization> parse_organization(const WipedJson& value) {
  if (!value.is_object()) return std::nullopt;
  auto slug = bounded_text_field(value, "slug", 128);
  if (!slug) slug = bounded_text_field(value, "id", 128);
  if (!slug) return std::nullopt;
  auto name = bounded_text_field(value, "name", 256);
  return Organization{*slug, name ? std::move(*name) : *slug};
}

Result<std::vector<Organization>> list_organizations(const ManagementApi& api) {
  const auto response = checked_request(api, HttpMethod::get, "/v1/organizations");
  if (!response) return response.error();
  if (!response->json || !response->json->is_array()) return AppError(AppError::Kind::SupabaseRefused);
  std::vector<Organization> organizations;
  for (const auto& element : *response->json) {
    if (auto organization = parse_organization(element)) organizations.push_back(std::move(*organization));
  }
  return organizations;
}

Result<std::string> create_project(const ManagementApi& api, const NewProject& project,
                                   std::uint16_t* answered_status) {
  WipedJson body = {{"name", WipedString(project.name)},
                    {"organization_slug", WipedString(project.organization_slug)},
                    {"db_pass", WipedString(project.db_password.view())},
                    {"region", WipedString(kProjectRegion)}};
  const auto response = management_request(api, HttpMethod::post, "/v1/projects", std::move(body));
  if (answered_status) *answered_status = response ? response->status : 0;
  if (!response) return response.error();
  if (response->status >= 400 && response->status <= 499) {
    std::string lower(response->text.view());
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("free projects") != std::string::npos) return AppError(AppError::Kind::SupabaseFreeLimit);
  }
  if (auto ok = management_status(*response); !ok) return ok.error();
  if (!response->json || !response->json->is_object()) return AppError(AppError::Kind::SupabaseRefused);
  const auto ref = response->json->find("ref");
  if (ref == response->json->end() || !ref->is_string() || !is_project_ref(string_view_of(*ref)))
    return AppError(AppError::Kind::SupabaseRefused);
  return std::string(string_view_of(*ref));
}

Result<std::string> project_status(const ManagementApi& api, std::string_view ref) {
  const auto response = checked_request(api, HttpMethod::get, project_path(ref));
  if (!response) return response.error();
  if (!response->json || !response->json->is_object()) return AppError(AppError::Kind::SupabaseRefused);
  const auto status = response->json->find("status");
  if (status == response->json->end() || !status->is_string())
    return AppError(AppError::Kind::SupabaseRefused);
  return std::string(string_view_of(*status));
}

Result<WipedJson> list_api_keys(const ManagementApi& api, std::string_view ref) {
  auto response = checked_request(api, HttpMethod::get, project_path(ref, "/api-keys"));
  if (!response) return response.error();
  if (!response->json || !response->json->is_array()) return AppError(AppError::Kind::SupabaseRefused);
  return std::move(*response->json);
}

std::vector<std::string> missing_api_key_types(const WipedJson& keys) {
  std::vector<std::string> missing;
  for (const std::string_view type : {"publishable", "secret"}) {
    const bool present =
        keys.is_array() && std::any_of(keys.begin(), keys.end(), [&](const WipedJson& key) {
          return key.is_object() && has_member(key, "type", type) && has_member(key, "name", "default");
        });
    if (!present) missing.emplace_back(type);
  }
  return missing;
}

Result<void> create_api_key(const ManagementApi& api, std::string_view ref, std::string_view type) {
  WipedJson body = {{"type", WipedString(type)}, {"name", "default"}};
  // Sent as the platform's own dashboard sends it, so the key acts as the service role whatever the default.
  if (type == "secret") body["secret_jwt_template"] = {{"role", "service_role"}};
  const auto response =
      checked_request(api, HttpMethod::post, project_path(ref, "/api-keys"), std::move(body));
  if (!response) return response.error();
  return {};
}

WipedJson required_auth_settings() {
  return {
      {"disable_signup", true},
      {"external_anonymous_users_enabled", false},
      {"external_email_enabled", true},
      {"jwt_exp", 600u},
      {"password_min_length", 10u},
      {"password_required_characters", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ:0123456789"},
      {"refresh_token_rotation_enabled", true},
      {"security_refresh_token_reuse_interval", 10u},
      {"hook_custom_access_token_enabled", true},
      {"hook_custom_access_token_uri", "pg-functions://postgres/public/custom_access_token_hook"},
      {"mfa_totp_enroll_enabled", true},
      {"mfa_totp_verify_enabled", true},
      {"mfa_phone_enroll_enabled", false},
      {"mfa_phone_verify_enabled", false},
  };
}

Result<bool> auth_config_matches(const ManagementApi& api, std::string_view ref) {
  const auto response = checked_request(api, HttpMethod::get, project_path(ref, "/config/auth"));
  if (!response) return response.error();
  if (!response->json || !response->json->is_object()) return false;
  const WipedJson& config = *response->json;
  const WipedJson required = required_auth_settings();
  return std::all_of(required.items().begin(), required.items().end(), [&](const auto& setting) {
    const auto actual = config.find(setting.key());
    return actual != config.end() && setting_matches(*actual, setting.value());
  });
}

Result<void> write_auth_config(const ManagementApi& api, std::string_view ref) {
  const auto response =
      checked_request(api, HttpMethod::patch, project_path(ref, "/config/auth"), required_auth_settings());
  if (!response) return response.error();
  return {};
}

Result<WipedJson> ManagementSqlRunner::run_sql(std::string_view sql) {
  const auto response =
      management_request(api_, HttpMethod::post, project_path(project_ref_, "/database/query"),
                         WipedJson{{"query", WipedString(sql.data(), sql.size())}});
  if (!response) return response.error();
  if (response->status >= 200 && response->status <= 299) return sql_rows(*response);
  if (response->status == 401) return AppError(AppError::Kind::SupabaseAccessNeeded);
  const std::string_view text = sql_error_text(*response);
  return sql_failure(find_sql_state(text), text);
}

}  // namespace cva
