#include "provision/deploy_functions.h"

#include <gtest/gtest.h>

#include "provision/server_sql.h"
#include "provision/setup_function.h"
#include "support/provision_stand_in.h"

namespace cva {
namespace {

constexpr char kManagementApi[] = "https://api.supabase.com";

TEST(DeployFunctions, ACloudProjectAnswersFromTheDeployedSetupFunction) {
  test::StandIn stand_in;
  const std::string token = stand_in.control("GET", "platform").body.value("accessToken", "");
  int tokens_given = 0;
  auto http = build_http_client({kManagementApi}, test::provision_reach(stand_in));
  ASSERT_TRUE(http);
  // The token comes from a callback, so counting its calls shows how often the client asks for
  // one.
  const ManagementApi api{*http, kManagementApi, [&]() -> Result<SecretString> {
                            ++tokens_given;
                            return SecretString(token);
                          }};
  const auto organizations = list_organizations(api);
  ASSERT_TRUE(organizations && !organizations->empty());
  const SecretString password("a-database-password");
  const auto ref = create_project(api, {"Acme server", organizations->front().slug, password});
  ASSERT_TRUE(ref);
  for (const auto& type : missing_api_key_types(*list_api_keys(api, *ref)))
    ASSERT_TRUE(create_api_key(api, *ref, type));
  const auto bundle = load_server_bundle(std::filesystem::path(CVA_RESOURCES_DIR) / "server");
  ASSERT_TRUE(bundle);
  ManagementSqlRunner runner(api, *ref);
  ASSERT_TRUE(apply_migrations(runner, *bundle, [](std::string_view) {}));

  SetupState state;
  state.provider = ServerProvider::supabase_cloud;
  state.project_ref = *ref;
  // The secret made here goes into the server's configuration below and stays in the state, from
  // which the status request takes it; the two must match.
  ensure_setup_secret(state);
  const std::string backend = *target_backend_url(state);
  ASSERT_TRUE(configure_server(runner,
                               {backend, backend, "https://auth-broker.halvreth.example", "http://kong:8000",
                                SecretString(state.setup_secret->view()), "acme"},
                               *bundle));

  // Earlier requests asked for tokens too, so only the increase counts.
  const int before = tokens_given;
  std::vector<std::string> details;
  ASSERT_TRUE(deploy_functions(api, *ref, *bundle, [&](std::string_view d) { details.emplace_back(d); }));
  const std::size_t n = bundle->manifest.functions.size();
  ASSERT_EQ(details.size(), n);
  EXPECT_EQ(details.front(), "Function 1 of " + std::to_string(n));
  // One token for each function: a token is fetched anew for every deployment and not held for the
  // whole run.
  EXPECT_EQ(tokens_given - before, static_cast<int>(n));

  auto project_http = build_http_client({backend}, test::provision_reach(stand_in));
  ASSERT_TRUE(project_http);
  const auto status = setup_company_status(*project_http, state);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 200) << status->text.view();
  ASSERT_TRUE(accept_setup_status(state, *status));
  EXPECT_EQ(state.backend_url, backend);

  // A refusal stops the deployment at that function.
  const std::string deploys =
      "requests?host=api.supabase.com&path=/v1/projects/" + *ref + "/functions/deploy";
  const std::size_t deployed_before = stand_in.control("GET", deploys).body.size();
  // The null entry lets the first request through and the second gets a 500.
  stand_in.control("POST", "faults",
                   {{"host", "api.supabase.com"},
                    {"path", "/v1/projects/" + *ref + "/functions/deploy"},
                    {"statuses", {nullptr, 500}},
                    {"body", "{}"}});
  EXPECT_EQ(deploy_functions(api, *ref, *bundle, [](std::string_view) {}).error(),
            AppError(AppError::Kind::SupabaseRefused));
  // Two more requests: one accepted, one refused, with no retry and no further function after it.
  EXPECT_EQ(stand_in.control("GET", deploys).body.size() - deployed_before, 2u);
}

}  // namespace
}  // namespace cva
