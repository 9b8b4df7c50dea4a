#include <gtest/gtest.h>

#include "config/asset_store_embedded.h"
#include "config/asset_store_serve.h"
#include "support/asset_store_checks.h"

namespace cva {
namespace {

TEST(EmbeddedPage, HoldsEveryFileOfThePagesBuildUnchanged) {
  test::expect_store_matches_folder(embedded_assets(), CVA_PAGE_DIST);
}

TEST(EmbeddedPage, HasOneScriptHashPerScriptFile) {
  test::expect_script_hashes_match_scripts(embedded_assets());
}

TEST(EmbeddedPage, AnAddressNamingNoFileShowsTheApplicationUnderItsPolicy) {
  const auto served = resolve_asset(embedded_assets(), "/settings/profile");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->path, "/index.html");
  ASSERT_TRUE(served->content_security_policy);
  for (std::string_view hash : embedded_assets().script_hashes()) {
    EXPECT_NE(served->content_security_policy->find(hash), std::string::npos) << hash;
  }
}

}  // namespace
}  // namespace cva
