/*
 * Applies command-line switches to a harness context and looks at what changed in it: the HTTP
 * options used for provisioning and the open_uri callback. A result of nullopt means the arguments
 * were accepted, other results mean refusal. The tests are compiled only when CVA_TEST_BUILD is
 * nonzero.
 */
#include "commands/test_start_options.h"

#if CVA_TEST_BUILD

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "os/http_reach.h"
#include "support/command_harness.h"
#include "support/test_support.h"

namespace cva {
namespace {

TEST(TestStartOptions, PointProvisioningAtTheGivenReachAndWriteOpenedAddressesToTheFile) {
  test::TempDir dir;
  test::CommandHarness app;
  const std::string file = (dir / "opened").string();
  ASSERT_EQ(apply_test_start_options(
                app.ctx, {"corvane-ai", "--test-http-ca=/tmp/ca.pem",
                          "--test-http-connect-to=::127.0.0.1:4433", "--test-opened-uri-file=" + file}),
            std::nullopt);
  ASSERT_NE(app.ctx.provision_http_options, nullptr);
  EXPECT_EQ(app.ctx.provision_http_options->ca_file, "/tmp/ca.pem");
  EXPECT_EQ(app.ctx.provision_http_options->connect_to, std::vector<std::string>{"::127.0.0.1:4433"});

  // Two calls show that the second address is added after the first, one per line, instead of
  // replacing it.
  EXPECT_TRUE(app.ctx.open_uri("https://api.example/one?a=1"));
  EXPECT_TRUE(app.ctx.open_uri("https://api.example/two"));
  EXPECT_EQ(test::read_text(file), "https://api.example/one?a=1\nhttps://api.example/two\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits of st_mode; 0600 leaves reading and writing to the owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(TestStartOptions, WithoutThemNothingChangesAndBadOnesAreRefused) {
  test::CommandHarness untouched;
  EXPECT_EQ(apply_test_start_options(untouched.ctx, {"corvane-ai", "--automation"}), std::nullopt);
  EXPECT_EQ(untouched.ctx.provision_http_options, nullptr);

  // In order: an empty value, a CA file without a connect-to rule, a connect-to rule without a CA
  // file, and one switch given twice.
  const std::vector<std::vector<std::string>> refused = {
      {"--test-http-ca="},
      {"--test-http-ca=/a.pem"},
      {"--test-http-connect-to=::127.0.0.1:1"},
      {"--test-opened-uri-file=/a", "--test-opened-uri-file=/b"},
  };
  for (const auto& args : refused) {
    test::CommandHarness app;
    EXPECT_NE(apply_test_start_options(app.ctx, args), std::nullopt) << args.front();
    // A refusal must not leave half of the HTTP settings in the context.
    EXPECT_EQ(app.ctx.provision_http_options, nullptr) << args.front();
  }
}

}  // namespace
}  // namespace cva

#endif
