/*
 * Pins which environment names are selected for removal, and that removal acts on the process's
 * own environment. WEBVIEW2_ counts as a prefix in any letter case but needs something after it,
 * while the WEBKIT names do not count in lower case.
 */
#include "startup/environment_scrub.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace cva {
namespace {

TEST(EnvironmentScrub, SelectsWebView2InspectorAndSandboxNames) {
  struct Case {
    std::string_view name;
    bool selected;
  };
  constexpr Case kCases[] = {
      {"WEBVIEW2_USER_DATA_FOLDER", true},
      {"webview2_additional_browser_arguments", true},
      {"WebView2_X", true},
      {"WEBVIEW2_", false},
      {"WEBVIEW2", false},
      {"XWEBVIEW2_A", false},
      {"WEBVIEW2-X", false},
      {"WEBKIT_INSPECTOR_SERVER", true},
      {"WEBKIT_INSPECTOR_HTTP_SERVER", true},
      {"webkit_inspector_server", false},
      {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", true},
      {"WEBKIT_DISABLE_SANDBOX", false},
      {"PATH", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(is_scrubbed_variable(c.name), c.selected) << c.name;
}

TEST(EnvironmentScrub, WalksEntriesInOrderAndKeepsValuesOutOfIt) {
  char a[] = "WEBVIEW2_A=1";
  char b[] = "HOME=/root";
  // The value itself looks like another entry, so only the text before the first '=' may come back
  // as a name.
  char c[] = "webview2_b=WEBVIEW2_C=2";
  char* env[] = {a, b, c, nullptr};
  // The cursor keeps the position between calls: the second call passes over HOME, and the third
  // meets the null that ends the list.
  std::size_t cursor = 0;
  EXPECT_EQ(next_webview2_variable(env, &cursor), "WEBVIEW2_A");
  EXPECT_EQ(next_webview2_variable(env, &cursor), "webview2_b");
  EXPECT_EQ(next_webview2_variable(env, &cursor), std::nullopt);
}

TEST(EnvironmentScrub, RemovesSelectedVariablesFromTheProcess) {
  ::setenv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "/tmp/x", 1);
  ::setenv("WebView2_Y", "1", 1);
  ::setenv("WEBVIEW2_", "kept", 1);
  ASSERT_TRUE(scrub_webview2_environment());
  EXPECT_EQ(std::getenv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"), nullptr);
  EXPECT_EQ(std::getenv("WebView2_Y"), nullptr);
  ASSERT_NE(std::getenv("WEBVIEW2_"), nullptr);
  EXPECT_STREQ(std::getenv("WEBVIEW2_"), "kept");
  ::unsetenv("WEBVIEW2_");
}

}  // namespace
}  // namespace cva
