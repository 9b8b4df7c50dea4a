/*
 * Sends the two link-opening commands through the command harness, with the executable's path and
 * the system opener replaced by callbacks, so no viewer or browser starts. The opener records each
 * address it is given, and the tests compare that record with the reply's failure code. A separate
 * test leaves the commands aside and checks the guide table against the real resources folder.
 */
#include "desktop/guides.h"

#include <gtest/gtest.h>

#include "support/command_harness.h"

namespace cva {
namespace {

namespace fs = std::filesystem;

class Guides : public ::testing::Test {
 protected:
  Guides() {
    // The callbacks capture `this` and read the members when called, so a test can change the
    // executable or the opener's answer later.
    harness_.ctx.executable_path = [this] { return executable_; };
    harness_.ctx.open_uri = [this](const std::string& uri) {
      opened_.push_back(uri);
      return opener_works_;
    };
    fs::create_directories(guides_);
  }

  // Declared first because the paths below are initialised from it, in declaration order. The
  // harness comes last, so it is destroyed before the members its callbacks use.
  test::TempDir dir_;
  std::optional<fs::path> executable_ = dir_ / "corvane-ai";
  fs::path guides_ = dir_ / "resources/guides";
  std::vector<std::string> opened_;
  bool opener_works_ = true;
  test::CommandHarness harness_;
};

TEST_F(Guides, OpensTheShippedFileBesideTheExecutable) {
  test::write_text(guides_ / "G7_PCG_PC_Connection_and_Sign_in_Guide.pdf", "%PDF-1.4");
  ASSERT_EQ(test::failure_code(harness_.call_and_wait("open_guide", {{"guide", "pc_connection"}})), "");
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], "file://" + (guides_ / "G7_PCG_PC_Connection_and_Sign_in_Guide.pdf").string());

  // The file is still there; only the opener fails, which gives INTERNAL and not the IO of a
  // missing file.
  opener_works_ = false;
  EXPECT_EQ(test::failure_code(harness_.call_and_wait("open_guide", {{"guide", "pc_connection"}})), "INTERNAL");
}

TEST_F(Guides, AMissingGuideOrAFolderOfItsNameIsIoAndOpensNothing) {
  EXPECT_EQ(test::failure_code(harness_.call_and_wait("open_guide", {{"guide", "server_aws"}})), "IO");
  // The path exists but is a folder, so a plain existence check would not be enough.
  fs::create_directories(guides_ / "G1_SG_Server_Setup_Guide_Supabase.pdf");
  EXPECT_EQ(test::failure_code(harness_.call_and_wait("open_guide", {{"guide", "server_supabase"}})), "IO");
  // Without an executable path there is no folder to look in.
  executable_.reset();
  EXPECT_EQ(test::failure_code(harness_.call_and_wait("open_guide", {{"guide", "ai_keys"}})), "IO");
  EXPECT_TRUE(opened_.empty());
}

TEST_F(Guides, KeysOutsideTheTablesAreRefusedWithTheAllowedKeys) {
  // Differs from a valid key by one capital letter, so matching is case-sensitive. The refusal
  // lists allowed keys but must not repeat the rejected value.
  const std::string refusal = test::failure_code(harness_.call_and_wait("open_guide", {{"guide", "server_Supabase"}}));
  EXPECT_NE(refusal.find("invalid args `guide` for command `open_guide`"), std::string::npos);
  EXPECT_NE(refusal.find("`server_other_cloud`"), std::string::npos);
  EXPECT_EQ(refusal.find("server_Supabase"), std::string::npos);
  const std::string other = test::failure_code(harness_.call_and_wait("open_provider_site", {{"provider", "gcp"}}));
  EXPECT_NE(other.find("`google_cloud`"), std::string::npos);
  EXPECT_NE(test::failure_code(harness_.call_and_wait("open_provider_site", {{"provider", 1}})), "");
  EXPECT_TRUE(opened_.empty());
}

TEST_F(Guides, ProviderSitesOpenOnlyTheirFixedAddresses) {
  // Runs in table order, so the expected list below depends on the order of the table too.
  for (const auto& site : kProviderSites) {
    ASSERT_EQ(test::failure_code(harness_.call_and_wait("open_provider_site", {{"provider", site.key}})), "");
  }
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://console.aws.amazon.com/", "https://portal.azure.com/",
                                               "https://console.cloud.google.com/"}));
}

// Every guide the page may ask for ships with the application.
TEST(GuideFiles, EveryGuideIsInTheResources) {
  for (const auto& guide : kGuides) {
    const fs::path path = fs::path(CVA_RESOURCES_DIR) / "guides" / guide.file_name;
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    // For a file shorter than five bytes substr returns what there is, so the comparison fails
    // without throwing.
    EXPECT_EQ(test::read_text(path).substr(0, 5), "%PDF-") << path;
  }
}

}  // namespace
}  // namespace cva
