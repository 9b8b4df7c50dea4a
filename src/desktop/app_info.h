#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/commands.h"

namespace cva {

struct AppInfo {
  std::string version;
  std::string os_version;
  std::string device_name;
  std::string install_kind;
};
void to_json(Json& json, const AppInfo& info);

inline constexpr char kInstallPerMachine[] = "per_machine_msi";
inline constexpr char kInstallPerUser[] = "per_user_nsis";

// The application's version, the system's name, the computer's name and how the application was installed.
// Never fails: every fact has its fall-back.
Result<AppInfo> app_info(CommandContext& ctx, const NoArgs& args);

// The system's readable name, at most 128 characters without control characters; "Linux" when unknown.
std::string os_version_text(const std::optional<std::string>& os_release_name);

// The host name, else the HOSTNAME variable, trimmed, without control characters, cut at 64 UTF-16 units;
// "Linux PC" when nothing is left.
std::string device_name_text(const std::optional<std::string>& host, const std::optional<std::string>& env_name);

// Whether the executable lies below one of the system's program folders (/usr, /opt, /snap); an executable
// whose path is unknown counts as installed for the machine, so that it never replaces itself.
bool is_installed_per_machine(const std::optional<std::filesystem::path>& executable);

}  // namespace cva
