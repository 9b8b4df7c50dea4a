#pragma once

#include <filesystem>
#include <optional>

#include "os/environment.h"

namespace cva {

// The desktop's well-known folders, as absolute paths.
enum class KnownFolder {
  LocalAppData,    // per-user data: $XDG_DATA_HOME, else ~/.local/share
  RoamingAppData,  // per-user settings: $XDG_CONFIG_HOME, else ~/.config
  ProgramData,     // machine-wide state: /var/lib
  Documents,       // the user-dirs entry XDG_DOCUMENTS_DIR, else ~/Documents
  Desktop,         // the user-dirs entry XDG_DESKTOP_DIR, else ~/Desktop
  Programs,        // the application menu: <LocalAppData>/applications
};

std::optional<std::filesystem::path> known_folder_path(KnownFolder folder, const EnvLookup& env);

// The variable's value when it is an absolute path; relative values are ignored, as the XDG rules require.
std::optional<std::filesystem::path> dir_from_env(std::string_view name, const EnvLookup& env);

}  // namespace cva
