/*
 * Feeds WebSandboxCheck small shell scripts in place of the real bubblewrap and D-Bus proxy, and
 * compares the text it gives for what is missing. An absent tool is named with its path, while a
 * bubblewrap that is there but fails is reported as a lack of user namespaces.
 */
#include "os/web_sandbox_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace cva {
namespace {

using test::TempDir;
using test::write_text;

// A stand-in tool: a script with the given body.
std::filesystem::path tool(const TempDir& dir, const std::string& name, const std::string& body) {
  const auto path = dir / name;
  write_text(path, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

TEST(WebSandboxCheck, NamesWhatIsMissing) {
  TempDir dir;
  const auto works = tool(dir, "bwrap-works", "exit 0");
  // Writes two lines to standard error before failing; the expected text quotes the first and
  // leaves out "more".
  const auto refused =
      tool(dir, "bwrap-refused",
           "echo 'bwrap: No permissions to create new namespace' >&2\necho more >&2\nexit 1");
  const auto proxy = tool(dir, "xdg-dbus-proxy", "exit 0");
  struct Case {
    std::filesystem::path bubblewrap;
    std::filesystem::path dbus_proxy;
    std::string missing;  // empty: the sandbox can run
  };
  const Case cases[] = {
      {works, proxy, ""},
      {dir / "no-bwrap", proxy, "bubblewrap (" + (dir / "no-bwrap").string() + " is not installed)"},
      {works, dir / "no-proxy", "xdg-dbus-proxy (" + (dir / "no-proxy").string() + " is not installed)"},
      {refused, proxy,
       "user namespaces, and bubblewrap cannot make its namespaces here (bwrap: No permissions to create new "
       "namespace)"},
  };
  for (const auto& c : cases) {
    WebSandboxCheck check({c.bubblewrap, c.dbus_proxy});
    EXPECT_EQ(check.missing().value_or(""), c.missing) << c.bubblewrap;
    // A second question to the same object must give the same answer.
    EXPECT_EQ(check.missing().value_or(""), c.missing) << "asked again";
  }
}

}  // namespace
}  // namespace cva
