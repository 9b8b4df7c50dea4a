/*
 * Checks how the command line yields at most one certificate path, and how an unusable certificate
 * file is reported. An absent flag is a success holding no path, while an empty or repeated flag
 * is a failure, so the cases keep the two apart.
 */
#include "shell/local_server_trust.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cva {
namespace {

TEST(LocalServerTrust, TheFlagNamesOneCertificateFile) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> file;
    bool refused;
  };
  const Case cases[] = {
      {{"corvane-ai"}, std::nullopt, false},
      {{"corvane-ai", "--automation", "--trust-local-server=/run/server.pem"}, "/run/server.pem", false},
      // Only the exact flag counts; a look-alike is not a request to trust anything.
      {{"corvane-ai", "--trust-local-server", "/run/server.pem"}, std::nullopt, false},
      {{"corvane-ai", "--trust-local-server="}, std::nullopt, true},
      {{"corvane-ai", "--trust-local-server=/a.pem", "--trust-local-server=/b.pem"}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    const auto file = local_server_certificate_file(c.args);
    // A refusal is a failed result, so the path inside is compared only when there is a result to
    // open.
    ASSERT_EQ(!file, c.refused) << c.args.back();
    if (file) {
      EXPECT_EQ(*file, c.file) << c.args.back();
    }
  }
}

TEST(LocalServerTrust, AFileWithoutACertificateIsRefusedNamingIt) {
  gchar* made = g_dir_make_tmp("cva-trust-XXXXXX", nullptr);
  ASSERT_NE(made, nullptr);
  const std::string dir = made;
  g_free(made);
  const std::string garbage = dir + "/server.pem";
  ASSERT_TRUE(g_file_set_contents(garbage.c_str(), "not a certificate\n", -1, nullptr));
  for (const std::string& file : {garbage, dir + "/missing.pem"}) {
    const auto certificate = read_local_server_certificate(file);
    ASSERT_FALSE(certificate) << file;
    // Searching from position 0 matches only at the start, so the message must open with this text
    // and the file's name; the reason after the colon is left free.
    EXPECT_EQ(certificate.error().rfind("cannot read the local server's certificate " + file + ": ", 0), 0u)
        << certificate.error();
  }
  g_remove(garbage.c_str());
  g_rmdir(dir.c_str());
}

}  // namespace
}  // namespace cva
