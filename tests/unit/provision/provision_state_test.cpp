#include "provision/provision_state.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "protect/hidden.h"
#include "provision/setup_state_file.h"
#include "support/command_harness.h"

namespace cva {
namespace {

namespace fs = std::filesystem;
using test::CommandHarness;
using test::failure_code;

class ProvisionStateCommands : public ::testing::Test {
 protected:
  fs::path user_folder() const { return dir_ / "data" / kProductFolderName; }
  fs::path state_file() const { return user_folder() / std::string(provision_state_file_name().view()); }
  KeySource keys() const { return make_key_file_source({user_folder(), std::nullopt}); }

  std::unique_ptr<CommandHarness> start() const {
    auto app = std::make_unique<CommandHarness>(
        command_table(), test::fake_environment({{"XDG_DATA_HOME", (dir_ / "data").string()}}));
    app->ctx.key_source = make_key_file_source;
    return app;
  }

  void store(const SetupState& state) const {
    KeySource k = keys();
    ASSERT_TRUE(save_setup_state(state_file(), state, k));
  }
  SetupState stored() const {
    KeySource k = keys();
    auto loaded = load_setup_state(state_file(), k);
    EXPECT_TRUE(loaded && *loaded);
    return loaded && *loaded ? std::move(**loaded) : SetupState{};
  }

  CommandReply mark(Json step, Json admin = nullptr) {
    return app_->call_and_wait("provision_mark_step",
                               {{"wizardStep", std::move(step)}, {"adminUsername", std::move(admin)}});
  }

  test::TempDir dir_;
  std::unique_ptr<CommandHarness> app_ = start();
};

TEST_F(ProvisionStateCommands, WithoutAStateTheWizardHasNoneAndMarkingAStepBeginsOne) {
  EXPECT_TRUE(app_->call_and_wait("provision_state_load").value.is_null());
  EXPECT_EQ(failure_code(app_->call_and_wait("provision_setup_secret")), "NOT_ALLOWED");
  EXPECT_FALSE(fs::exists(state_file()));

  ASSERT_EQ(failure_code(mark(1)), "");
  const Json view = app_->call_and_wait("provision_state_load").value;
  EXPECT_EQ(view["v"], 1);
  EXPECT_EQ(view["wizardStep"], 2);
  EXPECT_TRUE(view["provider"].is_null());
  EXPECT_EQ(view["completedSteps"], Json::array());
  EXPECT_TRUE(view["adminUsername"].is_null());
}

TEST_F(ProvisionStateCommands, ACredentialHeldInMemoryGoesIntoTheNewStateAndStaysOutOfTheView) {
  {
    auto access = lock_state(app_->state.provision.access);
    ASSERT_TRUE(access);
    **access = std::make_shared<const SupabaseAccess>(SupabaseAccess{
        SupabaseAccess::Kind::personal_token, SecretString("sbp_SECRETtoken"), std::nullopt, std::nullopt});
  }
  ASSERT_EQ(failure_code(mark(3)), "");
  const SetupState state = stored();
  ASSERT_TRUE(state.supabase_access);
  EXPECT_EQ(state.supabase_access->access_token.view(), "sbp_SECRETtoken");
  EXPECT_EQ(state.provider, ServerProvider::supabase_cloud);
  EXPECT_EQ(state.completed_steps, std::vector{ProvisionStep::supabase_access});
  EXPECT_EQ(state.wizard_step, 3);

  ASSERT_EQ(failure_code(app_->call_and_wait("provision_setup_secret")), "");
  const Json view = app_->call_and_wait("provision_state_load").value;
  EXPECT_EQ(view["provider"], "supabase_cloud");
  EXPECT_EQ(view.dump().find("SECRET"), std::string::npos);
  EXPECT_FALSE(view.contains("supabaseAccess") || view.contains("setupSecret"));
}

TEST_F(ProvisionStateCommands, TheStepNeverGoesBackAndAnUnchangedRecordIsNotRewritten) {
  SetupState state;
  state.wizard_step = 4;
  state.admin_username = "first.admin";
  store(state);
  const std::string sealed = test::read_text(state_file());  // sealing draws a new nonce each time

  ASSERT_EQ(failure_code(mark(3)), "");
  ASSERT_EQ(failure_code(mark(4, "first.admin")), "");
  ASSERT_EQ(failure_code(mark(2, nullptr)), "");
  EXPECT_EQ(test::read_text(state_file()), sealed);
  EXPECT_EQ(stored().wizard_step, 4);

  ASSERT_EQ(failure_code(mark(2, "second_admin")), "");
  EXPECT_NE(test::read_text(state_file()), sealed);
  EXPECT_EQ(stored().wizard_step, 4);
  EXPECT_EQ(stored().admin_username, "second_admin");

  ASSERT_EQ(failure_code(mark(5)), "");
  EXPECT_EQ(stored().wizard_step, 5);
  EXPECT_EQ(stored().admin_username, "second_admin");
}

TEST_F(ProvisionStateCommands, MarkingRefusesAStepOrNameOutsideItsRulesAndChangesNothing) {
  struct Case {
    Json step;
    Json admin;
    bool accepted;
  };
  const Case cases[] = {
      {1, "abc", true},
      {5, "a.b_c-9", true},
      {2, std::string(32, 'z'), true},
      {2, "9lives", true},
      {0, nullptr, false},
      {6, nullptr, false},
      {-1, nullptr, false},
      {300, nullptr, false},
      {2, "ab", false},
      {2, std::string(33, 'z'), false},
      {2, "-abc", false},
      {2, ".abc", false},
      {2, "Abc", false},
      {2, "ab c", false},
      {2, "abc\xc3\xa9", false},
  };
  for (const auto& c : cases) {
    fs::remove(state_file());
    EXPECT_EQ(failure_code(mark(c.step, c.admin)), c.accepted ? "" : "NOT_ALLOWED")
        << c.step << " " << c.admin;
    EXPECT_EQ(fs::exists(state_file()), c.accepted) << c.step << " " << c.admin;
  }
  // Not an integer at all: refused by the argument reader before the command runs.
  EXPECT_NE(failure_code(mark(2.5)), "");
  EXPECT_NE(failure_code(mark("2")), "");
  EXPECT_FALSE(fs::exists(state_file()));
}

TEST_F(ProvisionStateCommands, TheSetupSecretIsMadeOnceAndAnInvalidOneReplaced) {
  ASSERT_EQ(failure_code(mark(2)), "");
  const CommandReply first = app_->call_and_wait("provision_setup_secret");
  ASSERT_EQ(failure_code(first), "");
  const std::string secret = first.value.get<std::string>();
  EXPECT_TRUE(decode_base64url_exact(secret, 32));
  const std::string sealed = test::read_text(state_file());

  auto restarted = start();
  EXPECT_EQ(restarted->call_and_wait("provision_setup_secret").value, secret);
  EXPECT_EQ(test::read_text(state_file()), sealed);

  SetupState state = stored();
  state.setup_secret = SecretString(encode_base64url(Bytes(31, 1)));
  store(state);
  const std::string replaced = app_->call_and_wait("provision_setup_secret").value.get<std::string>();
  EXPECT_NE(replaced, secret);
  EXPECT_TRUE(decode_base64url_exact(replaced, 32));
  EXPECT_EQ(stored().setup_secret->view(), replaced);
}

TEST_F(ProvisionStateCommands, ClearEndsTheStateButKeepsTheCredentialInMemory) {
  EXPECT_TRUE(app_->call_and_wait("provision_clear").value.is_null());
  ASSERT_EQ(failure_code(mark(3)), "");
  {
    auto access = lock_state(app_->state.provision.access);
    **access = std::make_shared<const SupabaseAccess>(
        SupabaseAccess{SupabaseAccess::Kind::personal_token, SecretString("t"), std::nullopt, std::nullopt});
  }
  EXPECT_TRUE(app_->call_and_wait("provision_clear").value.is_null());
  EXPECT_FALSE(fs::exists(state_file()));
  EXPECT_TRUE(app_->call_and_wait("provision_state_load").value.is_null());
  auto access = lock_state(app_->state.provision.access);
  EXPECT_TRUE(**access);
}

TEST_F(ProvisionStateCommands, APoisonedCredentialLockIsInternalWhenANewStateNeedsIt) {
  try {
    auto access = lock_state(app_->state.provision.access);
    throw std::runtime_error("fault while the credential is held");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(failure_code(mark(2)), "INTERNAL");
  EXPECT_FALSE(fs::exists(state_file()));
}

TEST_F(ProvisionStateCommands, AFailedReadOrWriteIsIo) {
  fs::create_directories(state_file());
  fs::create_directory(state_file() / "keep");
  EXPECT_EQ(failure_code(app_->call_and_wait("provision_state_load")), "IO");
  EXPECT_EQ(failure_code(mark(2)), "IO");
  EXPECT_EQ(failure_code(app_->call_and_wait("provision_clear")), "IO");

  CommandHarness no_folder(command_table(), test::fake_environment({}));
  EXPECT_EQ(failure_code(no_folder.call_and_wait("provision_state_load")), "IO");
}

TEST_F(ProvisionStateCommands, CancelRunsAtOnceAndOnlyLoadGoesPastAHeldPermit) {
  ASSERT_TRUE(app_->call("provision_oauth_cancel"));
  ASSERT_TRUE(app_->run_main_until([&] { return !app_->replies.empty(); }));
  EXPECT_TRUE(app_->replies.back().value.is_null());
  EXPECT_TRUE(app_->state.provision.cancel.load());

  ASSERT_EQ(failure_code(mark(2)), "");
  std::unique_lock permit(app_->state.provision.run_permit);
  const std::size_t marking =
      app_->start("provision_mark_step", {{"wizardStep", 5}, {"adminUsername", nullptr}});
  EXPECT_EQ(app_->call_and_wait("provision_state_load").value["wizardStep"], 2);
  EXPECT_FALSE(app_->run_main_until([&] { return app_->answers[marking].has_value(); },
                                    std::chrono::milliseconds(200)));
  permit.unlock();
  EXPECT_EQ(failure_code(app_->wait_for(marking)), "");
  EXPECT_EQ(stored().wizard_step, 5);
}

}  // namespace
}  // namespace cva
