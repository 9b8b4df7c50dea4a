#include "provision/provision_target.h"

#include <gtest/gtest.h>

#include "provision/step_progress.h"
#include "support/command_harness.h"

namespace cva {
namespace {

using Steps = std::vector<ProvisionStep>;
using enum ProvisionStep;

Json cloud(Json changes = Json::object()) {
  Json target = {{"kind", "supabase_cloud"},
                 {"organizationSlug", "acme"},
                 {"projectName", "Acme server"},
                 {"clientSlug", "acme"}};
  target.update(changes);
  return target;
}
Json existing(Json changes = Json::object()) {
  Json target = {
      {"kind", "supabase_cloud_existing"}, {"projectRef", "abcdefghij0123456789"}, {"clientSlug", "acme"}};
  target.update(changes);
  return target;
}
Json self_hosted(Json changes = Json::object()) {
  Json target = {{"kind", "self_hosted"},
                 {"serverUrl", "https://supabase.company.example"},
                 {"serviceKey", std::string(20, 'k')},
                 {"clientSlug", "acme"}};
  target.update(changes);
  return target;
}

TEST(ProvisionTarget, EachKindIsReadWithItsOwnFieldsAndAnyValueOfTheWrongFormIsInvalid) {
  struct Case {
    const char* name;
    Json target;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"new project", cloud(), true},
      {"existing project", existing(), true},
      {"self-hosted", self_hosted(), true},
      {"slug of two", cloud({{"clientSlug", "a1"}}), true},
      {"slug of forty", cloud({{"clientSlug", std::string(40, 'a')}}), true},
      {"slug of one", cloud({{"clientSlug", "a"}}), false},
      {"slug of 41", cloud({{"clientSlug", std::string(41, 'a')}}), false},
      {"slug beginning with a hyphen", cloud({{"clientSlug", "-acme"}}), false},
      {"slug with a capital", cloud({{"clientSlug", "Acme"}}), false},
      {"no slug", Json{{"kind", "supabase_cloud"}, {"organizationSlug", "acme"}, {"projectName", "x"}},
       false},
      {"name of 256 characters", cloud({{"projectName", std::string(128, 'a') + std::string(128, 'e')}}),
       true},
      {"name of 257", cloud({{"projectName", std::string(257, 'a')}}), false},
      {"empty name", cloud({{"projectName", ""}}), false},
      {"name with a tab", cloud({{"projectName", "Acme\tserver"}}), false},
      {"name with a C1 control", cloud({{"projectName", "Acme\xC2\x85server"}}), false},
      {"empty organisation", cloud({{"organizationSlug", ""}}), false},
      {"reference with a hyphen", existing({{"projectRef", "abc-def"}}), false},
      {"reference of 64", existing({{"projectRef", std::string(64, 'a')}}), false},
      {"reference with a capital", existing({{"projectRef", "Abc"}}), false},
      {"plain-HTTP server", self_hosted({{"serverUrl", "http://supabase.company.example"}}), false},
      {"key of 19 bytes", self_hosted({{"serviceKey", std::string(19, 'k')}}), false},
      {"key of 4096 bytes", self_hosted({{"serviceKey", std::string(4096, 'k')}}), true},
      {"key of 4097 bytes", self_hosted({{"serviceKey", std::string(4097, 'k')}}), false},
      {"key with a space", self_hosted({{"serviceKey", std::string(10, 'k') + " " + std::string(10, 'k')}}),
       false},
      {"unknown kind", cloud({{"kind", "supabase"}}), false},
      {"number for a text", existing({{"projectRef", 12}}), false},
      {"not an object", Json::array(), false},
  };
  for (const auto& c : cases) {
    const auto target = parse_provision_target(c.target);
    EXPECT_EQ(target.has_value(), c.valid) << c.name;
    if (!target) {
      EXPECT_EQ(target.error(), AppError::invalid_code()) << c.name;
    }
  }
}

SetupState cloud_state_done() {
  SetupState state;
  state.provider = ServerProvider::supabase_cloud;
  state.supabase_access =
      SupabaseAccess{SupabaseAccess::Kind::personal_token, SecretString("sbp_x"), std::nullopt, std::nullopt};
  state.project_ref = "abcdefghij0123456789";
  state.backend_url = "https://abcdefghij0123456789.supabase.co";
  state.publishable_key = "sb_publishable_a";
  state.completed_steps = {supabase_access, organization, create_project, wait_project,     api_keys,
                           migrations,      auth_config,  server_config,  deploy_functions, health_check};
  return state;
}

TEST(ProvisionTarget, AnotherProjectOrServerForgetsTheStepsDoneForTheFormerOne) {
  {
    SetupState state = cloud_state_done();
    ASSERT_TRUE(record_target(state, *parse_provision_target(existing())));
    EXPECT_EQ(state.completed_steps.size(), 10u) << "the same project keeps its steps";
    EXPECT_TRUE(state.backend_url && state.publishable_key);
  }
  {
    SetupState state = cloud_state_done();
    ASSERT_TRUE(record_target(state, *parse_provision_target(existing({{"projectRef", "zzzz"}}))));
    EXPECT_EQ(state.project_ref, "zzzz");
    EXPECT_EQ(state.completed_steps, (Steps{supabase_access, organization}));
    EXPECT_FALSE(state.backend_url || state.publishable_key);
  }
  {
    SetupState state;
    state.completed_steps = {supabase_access};
    ASSERT_TRUE(record_target(state, *parse_provision_target(self_hosted())));
    state.completed_steps = {supabase_access, connect, migrations, health_check};
    state.backend_url = "https://supabase.company.example";
    ASSERT_TRUE(
        record_target(state, *parse_provision_target(self_hosted({{"serviceKey", std::string(21, 'n')}}))));
    EXPECT_EQ(state.completed_steps.size(), 4u) << "the same server keeps its steps";
    EXPECT_EQ(state.service_key->view(), std::string(21, 'n')) << "the key is always replaced";
    ASSERT_TRUE(record_target(
        state, *parse_provision_target(self_hosted({{"serverUrl", "https://other.company.example"}}))));
    EXPECT_EQ(state.completed_steps, Steps{supabase_access});
    EXPECT_EQ(state.server_url, "https://other.company.example");
    EXPECT_FALSE(state.backend_url);
    EXPECT_EQ(state.provider, ServerProvider::self_hosted);
  }
  {
    // A credential stored later names the cloud provider again; the old server's address must go all the
    // same.
    SetupState state = cloud_state_done();
    state.project_ref.reset();
    state.backend_url = "https://supabase.company.example";
    ASSERT_TRUE(record_target(state, *parse_provision_target(cloud())));
    EXPECT_FALSE(state.backend_url || state.publishable_key);
  }
}

TEST(ProvisionTarget, ACloudTargetNeedsAStoredCredentialCountedDone) {
  SetupState state = cloud_state_done();
  state.completed_steps.clear();
  EXPECT_EQ(record_target(state, *parse_provision_target(cloud())).error(),
            AppError(AppError::Kind::SupabaseAccessNeeded));
  state.completed_steps = {supabase_access};
  state.supabase_access.reset();
  EXPECT_EQ(record_target(state, *parse_provision_target(existing())).error(),
            AppError(AppError::Kind::SupabaseAccessNeeded));
  EXPECT_TRUE(record_target(state, *parse_provision_target(self_hosted())));
}

TEST(StepProgress, AFailureCarriesTheDetailOfItsOwnStepsLastActiveMessage) {
  std::vector<Json> sent;
  QueuedMainThread main;
  StepProgress progress(ProgressChannel(1, &main, [&](std::uint64_t, const Json& m) { sent.push_back(m); }),
                        3);
  progress.active(migrations);
  progress.active(migrations, "Migration 2 of 3");
  progress.failed(migrations);
  progress.active(connect, "Function 1 of 1");
  progress.finished(connect);
  progress.failed(server_config);  // cancelled before it began
  for (int i = 0; i < 100 && sent.size() < 6; ++i) main.drain_waiting(std::chrono::milliseconds(10));
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[2].dump(),
            R"({"step":"migrations","status":"failed","done":0,"total":3,"detail":"Migration 2 of 3"})");
  EXPECT_EQ(sent[4].dump(), R"({"step":"connect","status":"done","done":1,"total":3,"detail":null})");
  EXPECT_EQ(sent[5].dump(), R"({"step":"server_config","status":"failed","done":1,"total":3,"detail":null})");
}

}  // namespace
}  // namespace cva
