/*
 * Ties the permission tables to the command table and then checks the decision made for a single
 * call. The allowed list, the catalogue and the default set are compared with fixed counts and
 * names, so adding or removing a command means updating the numbers here as well. The last test
 * passes command, window and origin to is_call_permitted and expects all three to match.
 */
#include "config/permissions.h"

#include <gtest/gtest.h>

#include <set>

#include "commands/commands.h"

namespace cva {
namespace {

TEST(Permissions, AllowedTableIsTheCommandTablePlusSixShellCommands) {
  std::set<std::string> expected;
  // The expected names come from the command table itself, so a command added there without a
  // grant makes the sets differ.
  for (const auto& spec : command_table()) expected.insert(std::string(spec.name));
  for (auto shell : kGrantedShellCommands) expected.insert(std::string(shell));
  std::set<std::string> allowed;
  for (const auto& grant : allowed_commands()) {
    allowed.insert(grant.command);
    EXPECT_EQ(grant.windows, std::vector<std::string>{"main"});
  }
  EXPECT_EQ(allowed, expected);
  // The sets above would hide a command granted twice; the size of the list itself shows it. The
  // 48 are 42 commands and 6 shell commands.
  EXPECT_EQ(allowed_commands().size(), 48u);
}

TEST(Permissions, CatalogueHasAnAllowAndADenyPerCommandSortedByIdentifier) {
  const auto catalogue = permission_catalogue();
  // Two entries for each of the 42 application commands make 84, so the shell commands have no
  // entries here.
  ASSERT_EQ(catalogue.size(), 84u);
  // The strict comparison rules out equal identifiers as well as a wrong order.
  for (std::size_t i = 1; i < catalogue.size(); ++i) EXPECT_LT(catalogue[i - 1].identifier, catalogue[i].identifier);
  // The result points into catalogue and is valid only as long as that is. An unknown identifier
  // gives null, hence the assertions before each use.
  auto find = [&](std::string_view id) {
    for (const auto& p : catalogue)
      if (p.identifier == id) return &p;
    // The cast gives both return statements the same type, which a lambda without a declared
    // return type needs.
    return static_cast<const Permission*>(nullptr);
  };
  const auto* allow = find("allow-provision-forget-supabase-access");
  ASSERT_NE(allow, nullptr);
  // Identifiers are written with hyphens and commands with underscores: deny-upload-hash stands
  // for upload_hash.
  EXPECT_EQ(allow->allows, std::vector<std::string>{"provision_forget_supabase_access"});
  EXPECT_TRUE(allow->denies.empty());
  const auto* deny = find("deny-upload-hash");
  ASSERT_NE(deny, nullptr);
  EXPECT_EQ(deny->denies, std::vector<std::string>{"upload_hash"});
}

TEST(Permissions, DefaultSetAllowsEveryCommandInItsFixedOrder) {
  // The order is part of the check, because vectors and not sets are compared. It follows groups
  // of related commands and is not alphabetical, unlike the catalogue.
  constexpr std::string_view kOrder[] = {
      "app-info", "device-info", "device-sign", "connection-parse", "connection-save", "connection-load",
      "connection-clear", "connection-code-file", "provision-state-load", "provision-setup-secret",
      "provision-mark-step", "provision-forget-supabase-access", "provision-clear", "provision-oauth-begin",
      "provision-oauth-cancel", "provision-use-access-token", "provision-list-projects", "provision-run",
      "provision-update-server", "open-guide", "open-provider-site", "update-check", "update-install",
      "session-get", "session-set", "session-remove", "session-clear", "save-file", "show-in-folder",
      "upload-pick", "upload-hash", "upload-read", "upload-cancel", "upload-release", "preview-cache-begin",
      "preview-cache-append", "preview-cache-finish", "preview-cache-read", "preview-cache-save",
      "preview-cache-release", "sync-shortcuts", "set-window-icon"};
  std::vector<std::string> expected;
  for (auto name : kOrder) expected.push_back("allow-" + std::string(name));
  EXPECT_EQ(default_permission_set(), expected);
}

TEST(Permissions, OnlyTheMainWindowOnLocalPagesMayCall) {
  struct Case {
    std::string_view command, window, origin;
    bool permitted;
  };
  constexpr Case kCases[] = {
      {"upload_hash", "main", "app://localhost", true},
      {"plugin:window|set_title", "main", "app://localhost", true},
      {"upload_hash", "second", "app://localhost", false},
      {"upload_hash", "Main", "app://localhost", false},
      {"upload_hash", "main", "https://evil.example", false},
      {"upload_hash", "main", "app://localhost.evil", false},
      {"upload_hash", "main", "", false},
      {"plugin:window|close", "main", "app://localhost", false},
      {"plugin:opener|open_url", "main", "app://localhost", false},
      {"UPLOAD_HASH", "main", "app://localhost", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(is_call_permitted(c.command, c.window, c.origin), c.permitted) << c.command << " " << c.window
                                                                             << " " << c.origin;
  }
}

}  // namespace
}  // namespace cva
