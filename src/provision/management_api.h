#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "core/secret.h"
#include "core/wiped_json.h"
#include "provision/provision_http.h"
#include "provision/setup_state.h"
#include "provision/sql_runner.h"
#include "provision/supabase_listings.h"

namespace cva {

// A valid access token for the Management API, refreshed when close to expiry; asked for before every
// request, so long work never outlives its token.
using AccessTokenSource = std::function<Result<SecretString>()>;

// The Management API as one provisioning run reaches it. `http` outlives it.
struct ManagementApi {
  ProvisionHttp& http;
  std::string base_url;
  AccessTokenSource access_token;
};

// The fixed region of new projects.
inline constexpr std::string_view kProjectRegion = "ap-south-1";

// One request with a fresh token as bearer and a 30-second time-out; the token source's failure is returned.
Result<JsonResponse> management_request(const ManagementApi& api, HttpMethod method, std::string_view path,
                                        std::optional<WipedJson> body = std::nullopt);
// The same for a request made by the caller, sent to `path` of the Management API.
Result<JsonResponse> management_send(const ManagementApi& api, std::string_view path, JsonRequest request);

// 2xx is success; 401 is "SUPABASE_ACCESS_NEEDED"; any other status "SUPABASE_REFUSED".
Result<void> management_status(const JsonResponse& response);

// The stored project reference; "INTERNAL" without one.
Result<std::string> project_ref_of(const SetupState& state);

// The string at `key`, trimmed, when it is then 1 to `max_chars` characters without control characters.
std::optional<std::string> bounded_text_field(const WipedJson& object, std::string_view key,
                                              std::size_t max_chars);

// Slug (or id when the slug is unusable) and name (or the slug); nothing without either.
std::optional<Organization> parse_organization(const WipedJson& value);

// The account's organisations; elements that are not organisations are skipped.
Result<std::vector<Organization>> list_organizations(const ManagementApi& api);

struct NewProject {
  std::string_view name;
  std::string_view organization_slug;
  const SecretString& db_password;
};

// The new project's reference; "SUPABASE_FREE_LIMIT" when the account may not create another free project.
// `answered_status`, when given, receives the answer's status (0 when none came), which tells a refused
// request from one that may have created the project.
Result<std::string> create_project(const ManagementApi& api, const NewProject& project,
                                   std::uint16_t* answered_status = nullptr);

// The project's "status" text.
Result<std::string> project_status(const ManagementApi& api, std::string_view ref);

// The project's API keys as listed.
Result<WipedJson> list_api_keys(const ManagementApi& api, std::string_view ref);

// Of "publishable" and "secret", in this order, those without a key named "default".
std::vector<std::string> missing_api_key_types(const WipedJson& keys);

// Creates the project's key of this type named "default"; a secret key acts as the service role.
Result<void> create_api_key(const ManagementApi& api, std::string_view ref, std::string_view type);

// The auth settings a company server needs, all in one object.
WipedJson required_auth_settings();

// Whether the project's auth configuration holds every required setting with the same value and type.
Result<bool> auth_config_matches(const ManagementApi& api, std::string_view ref);

Result<void> write_auth_config(const ManagementApi& api, std::string_view ref);

// SQL through the Management API's query endpoint of one project.
class ManagementSqlRunner : public SqlRunner {
 public:
  ManagementSqlRunner(const ManagementApi& api, std::string project_ref)
      : api_(api), project_ref_(std::move(project_ref)) {}

  // 401 is "SUPABASE_ACCESS_NEEDED"; a refusal is "SETUP_DONE" or "SUPABASE_REFUSED".
  Result<WipedJson> run_sql(std::string_view sql) override;

 private:
  const ManagementApi& api_;
  std::string project_ref_;
};

}  // namespace cva
