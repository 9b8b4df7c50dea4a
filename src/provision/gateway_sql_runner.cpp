#include "provision/gateway_sql_runner.h"

#include <cctype>

namespace cva {
namespace {

bool is_sql_state(std::string_view text) {
  return text.size() == 5 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
         });
}

std::optional<std::string_view> string_member(const WipedJson& json, const char* name) {
  if (!json.is_object()) return std::nullopt;
  const auto it = json.find(name);
  if (it == json.end() || !it->is_string()) return std::nullopt;
  const auto& text = it->get_ref<const WipedString&>();
  return std::string_view(text.data(), text.size());
}

bool asks_for_basic_login(const std::optional<std::string>& challenge) {
  if (!challenge) return false;
  std::string_view text = *challenge;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (text.size() < 5) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != "basic"[i]) return false;
  }
  return text.size() == 5 || text[5] == ' ' || text[5] == '\t';
}

}  // namespace

Result<WipedJson> GatewaySqlRunner::run_sql(std::string_view sql) {
  JsonRequest request;
  request.method = HttpMethod::post;
  request.url = join_url(server_url_, "/pg/query");
  request.timeout = kGatewaySqlTimeout;
  request.headers.emplace_back("apikey", SecretString(service_key_.view()));
  request.bearer_token = SecretString(service_key_.view());
  request.body = WipedJson{{"query", WipedString(sql.data(), sql.size())}};
  const auto response = send_json_request(http_, request);
  if (!response) return response.error();
  const std::uint16_t status = response->status;
  if (status >= 200 && status <= 299) return sql_rows(*response);
  if (status == 401) {
    return asks_for_basic_login(response->www_authenticate) ? AppError(AppError::Kind::SupabaseRefused)
                                                            : AppError(AppError::Kind::SupabaseAccessNeeded);
  }
  if (status == 403) return AppError(AppError::Kind::SupabaseAccessNeeded);
  if (status == 408 || status == 503 || status == 504) return AppError(AppError::Kind::SupabaseUnreachable);
  const std::string_view text = sql_error_text(*response);
  std::optional<std::string_view> state;
  const auto json = response->json ? &*response->json : nullptr;
  if (const auto code = json ? string_member(*json, "code") : std::nullopt; code && is_sql_state(*code)) {
    state = code;
  } else if (const auto formatted = json ? string_member(*json, "formattedError") : std::nullopt; formatted) {
    state = find_sql_state(*formatted);
  }
  if (!state) state = find_sql_state(text);
  return sql_failure(state, text);
}

bool auth_settings_ok(const WipedJson& settings) {
  if (!settings.is_object()) return false;
  const auto signup = settings.find("disable_signup");
  const auto external = settings.find("external");
  if (signup == settings.end() || !signup->is_boolean() || !signup->get<bool>() ||
      external == settings.end() || !external->is_object()) {
    return false;
  }
  const auto email = external->find("email");
  const auto anonymous = external->find("anonymous_users");
  return email != external->end() && email->is_boolean() && email->get<bool>() &&
         (anonymous == external->end() || (anonymous->is_boolean() && !anonymous->get<bool>()));
}

}  // namespace cva
