/*
 * Feeds hand-written JSON answers to the organisation and project filters and compares what
 * remains, then checks which strings pass as a personal access token. An entry that cannot be used
 * is dropped on its own without failing the whole answer, and the rest keep their order. The
 * expected lists are therefore shorter than the answers.
 */
#include "provision/supabase_listings.h"

#include <gtest/gtest.h>

#include "provision/access_token.h"

namespace cva {
namespace {

TEST(SupabaseListings, OrganisationsAreListedBySlugOrIdAndNamedByTheirSlugWhenTheNameIsUnusable) {
  // At 129 characters this is refused as a slug, so an entry carrying it is listed only if its id
  // can stand in, as `fallback` does.
  const std::string long_text(129, 's');
  const WipedJson answer = WipedJson::parse(R"([
    {"slug": "acme", "id": "ignored", "name": "  Acme Ltd  "},
    {"id": "org-from-id", "name": "From id"},
    {"slug": ")" + long_text + R"(", "name": "slug too long, no id"},
    {"slug": ")" + long_text + R"(", "id": "fallback", "name": "slug too long"},
    {"slug": " \t ", "id": "blank-slug"},
    {"slug": "no-name"},
    {"slug": "bad-name", "name": "a\u0085b"},
    {"slug": "blank-name", "name": "   "},
    {"slug": 7, "id": "number-slug", "name": 8},
    {"name": "no slug"},
    "not an object",
    {"slug": "ctl\u0007", "name": "control in slug"}
  ])");
  // Eight of the twelve entries remain. Names come back trimmed, and a missing, blank, non-string
  // or control-carrying name gives way to the slug.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"acme", "Acme Ltd"},       {"org-from-id", "From id"}, {"fallback", "slug too long"},
      {"blank-slug", "blank-slug"}, {"no-name", "no-name"},   {"bad-name", "bad-name"},
      {"blank-name", "blank-name"}, {"number-slug", "number-slug"},
  };
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& organization : organizations_of(answer)) listed.emplace_back(organization.slug, organization.name);
  EXPECT_EQ(listed, expected);

  Json result = organizations_result(organizations_of(WipedJson::parse(R"([{"id":"a","name":"A"}])")));
  EXPECT_EQ(result, Json::parse(R"({"organizations":[{"slug":"a","name":"A"}]})"));
  // An empty list still gives an object with an empty array, not null or a missing key.
  EXPECT_EQ(Json(organizations_result({})), Json::parse(R"({"organizations":[]})"));
}

TEST(SupabaseListings, ProjectsNeedALowercaseRefAndKeepOnlyAnUppercaseStatus) {
  // 63 characters is still accepted as a ref; the entry that adds one more `a` is dropped.
  const std::string ref63(63, 'a');
  const WipedJson answer = WipedJson::parse(R"([
    {"ref": "abc123", "name": " Main ", "status": "ACTIVE_HEALTHY"},
    {"ref": "gone", "name": "Gone", "status": "REMOVED"},
    {"ref": "lower", "name": "Lower", "status": "removed"},
    {"ref": "Upper", "name": "Upper", "status": "ACTIVE_HEALTHY"},
    {"ref": ")" + ref63 + R"(a", "name": "Long"},
    {"ref": ")" + ref63 + R"(", "status": "COMING_UP"},
    {"ref": "with-hyphen", "name": "Hyphen"},
    {"ref": "nameless", "name": "", "status": "PAUSED"},
    {"ref": "longstatus", "name": "Status", "status": ")" + std::string(41, 'A') + R"("},
    {"name": "No ref"},
    42
  ])");
  const Json listed = filter_projects(answer);
  // `REMOVED` drops the project, but `removed` is not an uppercase status, so that project stays
  // as UNKNOWN. The 41-letter status ends the same way.
  EXPECT_EQ(listed, Json::parse(R"([
    {"ref": "abc123", "name": "Main", "status": "ACTIVE_HEALTHY"},
    {"ref": "lower", "name": "Lower", "status": "UNKNOWN"},
    {"ref": ")" + ref63 + R"(", "name": ")" + ref63 + R"(", "status": "COMING_UP"},
    {"ref": "nameless", "name": "nameless", "status": "PAUSED"},
    {"ref": "longstatus", "name": "Status", "status": "UNKNOWN"}
  ])"));
}

TEST(SupabaseListings, APersonalAccessTokenHasThePublishedPrefixThenLettersAndDigits) {
  struct Case {
    std::string token;
    bool valid;
  };
  // After `sbp_` come 20 to 200 letters or digits, so 19 and 201 fail. The 24 plain letters match
  // the shortest valid token in length but lack the prefix.
  const Case cases[] = {
      {"sbp_" + std::string(20, 'a'), true},
      {"sbp_" + std::string(200, '9'), true},
      {"sbp_0123456789abcdefABCDEF0123456789abcdef", true},
      {"sbp_" + std::string(19, 'a'), false},
      {"sbp_" + std::string(201, 'a'), false},
      {"sbp_-" + std::string(20, 'a'), false},
      {"sbp_" + std::string(19, 'a') + "_", false},
      {"sba_" + std::string(20, 'a'), false},
      {"SBP_" + std::string(20, 'a'), false},
      {std::string(24, 'a'), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_personal_access_token(c.token), c.valid) << c.token;
}

}  // namespace
}  // namespace cva
