#include "provision/supabase_listings.h"

#include <algorithm>

#include "core/unicode_text.h"

namespace cva {
namespace {

constexpr std::size_t kMaxProjectRefBytes = 63;

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// A member that is a string, trimmed of white space, of 1 to `max_characters` characters without a control
// character.
std::optional<std::string> listed_text(const WipedJson& element, const char* name, std::size_t max_characters) {
  const auto member = element.find(name);
  if (member == element.end() || !member->is_string()) return std::nullopt;
  const std::u32string text = decode_utf8_lossy(std::string_view(member->get_ref<const WipedString&>()));
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_white_space(text[begin])) ++begin;
  while (end > begin && is_white_space(text[end - 1])) --end;
  if (begin == end || end - begin > max_characters) return std::nullopt;
  const std::u32string_view trimmed(text.data() + begin, end - begin);
  if (std::any_of(trimmed.begin(), trimmed.end(), is_control)) return std::nullopt;
  return encode_utf8(trimmed);
}

bool all_bytes(std::string_view text, std::size_t max_bytes, bool (*allowed)(char)) {
  return !text.empty() && text.size() <= max_bytes && std::all_of(text.begin(), text.end(), allowed);
}

std::optional<std::string> member_bytes(const WipedJson& element, const char* name, std::size_t max_bytes,
                                        bool (*allowed)(char)) {
  const auto member = element.find(name);
  if (member == element.end() || !member->is_string()) return std::nullopt;
  const std::string_view text(member->get_ref<const WipedString&>());
  if (!all_bytes(text, max_bytes, allowed)) return std::nullopt;
  return std::string(text);
}

bool is_ref_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool is_status_byte(char c) {
  return (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

std::vector<Organization> organizations_of(const WipedJson& array) {
  std::vector<Organization> organizations;
  for (const auto& element : array) {
    if (!element.is_object()) continue;
    auto slug = listed_text(element, "slug", kMaxOrganizationSlugCharacters);
    if (!slug) slug = listed_text(element, "id", kMaxOrganizationSlugCharacters);
    if (!slug) continue;
    auto name = listed_text(element, "name", kMaxListedNameCharacters);
    organizations.push_back({*slug, name ? std::move(*name) : *slug});
  }
  return organizations;
}

Result<std::vector<Organization>> list_organizations(ProvisionHttp& http, std::string_view management_api_base,
                                                     std::string_view access_token) {
  JsonRequest request;
  request.url = join_url(management_api_base, "/v1/organizations");
  request.bearer_token = SecretString(access_token);
  auto response = send_json_request(http, request);
  if (!response) return response.error();
  if (response->status != 200 || !response->json || !response->json->is_array())
    return AppError(AppError::Kind::SupabaseRefused);
  return organizations_of(*response->json);
}

OrganizationsResult organizations_result(std::vector<Organization> organizations) {
  return {std::move(organizations)};
}

void to_json(Json& json, const OrganizationsResult& result) {
  Json list = Json::array();
  for (const auto& organization : result.organizations)
    list.push_back({{"slug", organization.slug}, {"name", organization.name}});
  json = {{"organizations", std::move(list)}};
}

std::optional<Project> parse_project(const WipedJson& element) {
  if (!element.is_object()) return std::nullopt;
  auto ref = member_bytes(element, "ref", kMaxProjectRefBytes, is_ref_byte);
  if (!ref) return std::nullopt;
  auto name = listed_text(element, "name", kMaxListedNameCharacters);
  auto status = member_bytes(element, "status", kMaxProjectStatusBytes, is_status_byte);
  return Project{*ref, name ? std::move(*name) : *ref, status ? std::move(*status) : "UNKNOWN"};
}

std::vector<Project> filter_projects(const WipedJson& array) {
  std::vector<Project> projects;
  for (const auto& element : array) {
    auto project = parse_project(element);
    if (project && project->status != "REMOVED") projects.push_back(std::move(*project));
  }
  return projects;
}

void to_json(Json& json, const Project& project) {
  json = {{"ref", project.ref}, {"name", project.name}, {"status", project.status}};
}

}  // namespace cva
