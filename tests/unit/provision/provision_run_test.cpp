#include <gtest/gtest.h>

#include <fstream>

#include "protect/hidden.h"
#include "provision/setup_state_file.h"
#include "support/command_harness.h"

namespace cva {
namespace {

namespace fs = std::filesystem;
using test::failure_code;

constexpr std::uint64_t kChannel = 3;

// The runs and updates that end before their first step, where nothing is sent to any server.
class ProvisionRunRefusals : public ::testing::Test {
 protected:
  ProvisionRunRefusals() {
    app_->ctx.key_source = make_key_file_source;
    use_bundle(fs::path(CVA_RESOURCES_DIR).parent_path());
  }

  void use_bundle(const fs::path& root) {
    app_->ctx.executable_path = [root] { return std::optional<fs::path>(root / "corvane-ai"); };
  }
  fs::path user_folder() const { return dir_ / "data" / kProductFolderName; }
  fs::path state_file() const { return user_folder() / std::string(provision_state_file_name().view()); }
  void store(const SetupState& state) const {
    KeySource keys = make_key_file_source({user_folder(), std::nullopt});
    ASSERT_TRUE(save_setup_state(state_file(), state, keys));
  }
  std::string state_bytes() const {
    std::ifstream in(state_file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void credential_in_memory() {
    auto held = lock_state(app_->state.provision.access);
    ASSERT_TRUE(held);
    **held = std::make_shared<const SupabaseAccess>(SupabaseAccess{SupabaseAccess::Kind::personal_token,
                                                                   SecretString("sbp_0123456789abcdef0123"),
                                                                   std::nullopt, std::nullopt});
  }

  CommandReply run(const Json& target) {
    return app_->call_and_wait("provision_run",
                               {{"target", target}, {"onProgress", test::channel_arg(kChannel)}});
  }
  CommandReply update(Json args = Json::object()) {
    args["onProgress"] = test::channel_arg(kChannel);
    return app_->call_and_wait("provision_update_server", args);
  }
  void connect_to(const std::string& backend_url) {
    ASSERT_EQ(failure_code(app_->call_and_wait(
                  "connection_save", {{"backendUrl", backend_url}, {"publishableKey", "sb_publishable_a"}})),
              "");
  }

  static Json cloud_target() {
    return {{"kind", "supabase_cloud"},
            {"organizationSlug", "acme"},
            {"projectName", "Acme"},
            {"clientSlug", "acme"}};
  }

  test::TempDir dir_;
  std::unique_ptr<test::CommandHarness> app_ = std::make_unique<test::CommandHarness>(
      command_table(), test::fake_environment({{"XDG_DATA_HOME", (dir_ / "data").string()}}));
};

TEST_F(ProvisionRunRefusals, ARunNeedsAStateAValidTargetAndForTheCloudAStoredCredential) {
  EXPECT_EQ(failure_code(run(cloud_target())), "NOT_ALLOWED");
  store(SetupState{});
  const std::string before = state_bytes();
  Json bad = cloud_target();
  bad["clientSlug"] = "-acme";
  EXPECT_EQ(failure_code(run(bad)), "INVALID_CODE");
  EXPECT_EQ(failure_code(run(cloud_target())), "SUPABASE_ACCESS_NEEDED");
  EXPECT_EQ(state_bytes(), before) << "nothing is stored for a refused run";
  EXPECT_TRUE(app_->channel_messages(kChannel).empty());
}

TEST_F(ProvisionRunRefusals, ADamagedBundleStopsARunAndAnUpdateBeforeAnyStep) {
  const fs::path root = dir_ / "install";
  fs::create_directories(root / "resources" / "server");
  std::ofstream(root / "resources" / "server" / "manifest.json")
      << R"({"format":"corvaneai-server-bundle","v":1})";
  use_bundle(root);
  store(SetupState{});
  EXPECT_EQ(failure_code(run(cloud_target())), "BUNDLE_INVALID");
  connect_to("https://abcdefghij0123456789.supabase.co");
  credential_in_memory();
  EXPECT_EQ(failure_code(update()), "BUNDLE_INVALID");
  EXPECT_TRUE(app_->channel_messages(kChannel).empty());
}

TEST_F(ProvisionRunRefusals, AnUpdateTakesOnlyAnExactCloudAddressForACloudProject) {
  EXPECT_EQ(failure_code(update()), "NOT_ALLOWED") << "no saved connection";
  credential_in_memory();
  // With a credential at hand, only a self-hosted server still asks for its service key.
  // (An upper-case reference is no canonical address, so no connection can hold one.)
  for (const char* address :
       {"https://abcdefghij012345678.supabase.co", "https://abcdefghij01234567890.supabase.co",
        "https://abcdefghij0123456789.supabase.com", "https://supabase.company.example"}) {
    connect_to(address);
    EXPECT_EQ(failure_code(update()), "SUPABASE_ACCESS_NEEDED") << address;
  }
  EXPECT_EQ(failure_code(update({{"serviceKey", "too short"}})), "INVALID_CODE");
  EXPECT_TRUE(app_->channel_messages(kChannel).empty());
}

}  // namespace
}  // namespace cva
