#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_request.h"
#include "core/app_error.h"
#include "core/secret.h"
#include "core/wiped_json.h"
#include "provision/provision_http.h"

namespace cva {

inline constexpr std::size_t kMaxOrganizationSlugCharacters = 128;
inline constexpr std::size_t kMaxListedNameCharacters = 256;
inline constexpr std::size_t kMaxProjectStatusBytes = 40;

struct Organization {
  std::string slug;
  std::string name;
};

struct Project {
  std::string ref;
  std::string name;
  std::string status;
};

// The organisations of one listing answer: elements without a usable slug (or id) are skipped, a missing or
// unusable name shows the slug; the order is kept.
std::vector<Organization> organizations_of(const WipedJson& array);

// GET /v1/organizations with the token. Only 200 with a JSON array is an answer, anything else is
// "SUPABASE_REFUSED"; the client's errors pass unchanged.
Result<std::vector<Organization>> list_organizations(ProvisionHttp& http, std::string_view management_api_base,
                                                     std::string_view access_token);

// {"organizations": [{"slug", "name"}, ...]}, the result of both ways of signing in.
struct OrganizationsResult {
  std::vector<Organization> organizations;
};
OrganizationsResult organizations_result(std::vector<Organization> organizations);
void to_json(Json& json, const OrganizationsResult& result);

// A project element, or nothing when its ref is not 1 to 63 of [a-z0-9].
std::optional<Project> parse_project(const WipedJson& element);
// The listed projects in order: unreadable elements and projects with status "REMOVED" are left out.
std::vector<Project> filter_projects(const WipedJson& array);
void to_json(Json& json, const Project& project);

}  // namespace cva
