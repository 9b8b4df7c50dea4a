/*
 * Derives the permission catalogue and the default grants from the command table, then answers
 * whether a call may pass. The default set names the allow entries; these are resolved to commands
 * for the main window, and the granted shell commands are added. The resolved list is built on
 * first use and only read afterwards.
 */
#include "config/permissions.h"

#include <algorithm>

#include "commands/commands.h"

namespace cva {
namespace {

std::string dashed(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

}  // namespace

std::vector<Permission> permission_catalogue() {
  std::vector<Permission> catalogue;
  for (const auto& spec : command_table()) {
    const std::string name(spec.name);
    catalogue.push_back({"allow-" + dashed(spec.name), {name}, {}});
    catalogue.push_back({"deny-" + dashed(spec.name), {}, {name}});
  }
  std::sort(catalogue.begin(), catalogue.end(),
            [](const Permission& a, const Permission& b) { return a.identifier < b.identifier; });
  return catalogue;
}

std::vector<std::string> default_permission_set() {
  std::vector<std::string> set;
  for (const auto& spec : command_table()) set.push_back("allow-" + dashed(spec.name));
  return set;
}

const std::vector<CommandGrant>& allowed_commands() {
  static const std::vector<CommandGrant> grants = [] {
    std::vector<CommandGrant> out;
    const auto catalogue = permission_catalogue();
    for (const auto& id : default_permission_set()) {
      // The identifier is found because both functions build it as "allow-" plus the dashed name;
      // a change to one must be made in the other.
      auto it = std::find_if(catalogue.begin(), catalogue.end(),
                             [&](const Permission& p) { return p.identifier == id; });
      for (const auto& command : it->allows) out.push_back({command, {kMainWindowLabel}});
    }
    for (auto command : kGrantedShellCommands) out.push_back({std::string(command), {kMainWindowLabel}});
    return out;
  }();
  return grants;
}

bool is_call_permitted(std::string_view command, std::string_view window_label, std::string_view origin) {
  if (origin != kLocalOrigin) return false;
  for (const auto& grant : allowed_commands()) {
    if (grant.command != command) continue;
    // The first grant with this name decides, so a second grant for another window would have no
    // effect.
    return std::find(grant.windows.begin(), grant.windows.end(), window_label) != grant.windows.end();
  }
  return false;
}

}  // namespace cva
