#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cva {

inline constexpr char kMainWindowLabel[] = "main";
inline constexpr char kLocalOrigin[] = "app://localhost";

// The shell's own commands that the page may use; every other shell command stays with the host.
inline constexpr std::string_view kGrantedShellCommands[] = {
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:notification|is_permission_granted",
    "plugin:notification|request_permission",
    "plugin:notification|notify",
    "plugin:window|set_title",
};

// One permission of the application's catalogue: "allow-" or "deny-" and the command name with "-" for "_".
struct Permission {
  std::string identifier;
  std::vector<std::string> allows;
  std::vector<std::string> denies;
};

// The catalogue ordered by identifier, and its "default" set (every allow permission, in command order).
std::vector<Permission> permission_catalogue();
std::vector<std::string> default_permission_set();

// One resolved grant: a command the page may call, from local pages of the listed windows only.
struct CommandGrant {
  std::string command;
  std::vector<std::string> windows;
};

// What the capability "default" resolves to: the default set plus the granted shell commands.
const std::vector<CommandGrant>& allowed_commands();

// Whether a call may reach the command layer at all; checked before any command code runs.
bool is_call_permitted(std::string_view command, std::string_view window_label, std::string_view origin);

}  // namespace cva
