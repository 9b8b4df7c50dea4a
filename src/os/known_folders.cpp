/*
 * Works out standard folders by the XDG conventions from an environment lookup supplied by the
 * caller. Variables are read through dir_from_env, and a folder without a usable setting falls
 * back to a child of HOME; Documents and Desktop consult user-dirs.dirs first. Paths are only
 * computed: nothing here creates a folder or checks that it exists.
 */
#include "os/known_folders.h"

#include <fstream>
#include <string>

namespace cva {
namespace {

std::optional<std::filesystem::path> home_child(const EnvLookup& env, std::string_view child) {
  auto home = dir_from_env("HOME", env);
  if (!home) return std::nullopt;
  return *home / child;
}

std::optional<std::filesystem::path> xdg_dir(const EnvLookup& env, std::string_view variable,
                                             std::string_view home_default) {
  // A relative value counts as unset: XDG_DATA_HOME=data gives $HOME/.local/share.
  if (auto dir = dir_from_env(variable, env)) return dir;
  return home_child(env, home_default);
}

// Reads one entry of user-dirs.dirs: lines of the form XDG_DOCUMENTS_DIR="$HOME/Documents".
std::optional<std::filesystem::path> user_dir(const EnvLookup& env, std::string_view key,
                                              std::string_view fallback) {
  auto config = xdg_dir(env, "XDG_CONFIG_HOME", ".config");
  auto home = dir_from_env("HOME", env);
  if (config && home) {
    std::ifstream file(*config / "user-dirs.dirs");
    std::string line;
    const std::string prefix = std::string(key) + "=\"";
    while (std::getline(file, line)) {
      // The length test keeps the opening quote from also passing as the closing one: the
      // 17-character line XDG_DESKTOP_DIR=" ends in a quote but needs at least 18.
      if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') continue;
      std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
      // Dropping the six characters of "$HOME/" leaves a relative rest to join to the home folder;
      // "$HOME/Docs" gives Docs below it.
      if (value.rfind("$HOME/", 0) == 0) return *home / value.substr(6);
      // Leaves the loop for the fallback, so a Desktop entry of "$HOME" gives $HOME/Desktop.
      if (value == "$HOME") break;  // the desktop's way of saying "no such folder"
      std::filesystem::path path(value);
      // A relative path is ignored and the search goes on with later lines.
      if (path.is_absolute()) return path;
    }
  }
  return home_child(env, fallback);
}

}  // namespace

std::optional<std::filesystem::path> dir_from_env(std::string_view name, const EnvLookup& env) {
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  std::filesystem::path path(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> known_folder_path(KnownFolder folder, const EnvLookup& env) {
  switch (folder) {
    case KnownFolder::LocalAppData: return xdg_dir(env, "XDG_DATA_HOME", ".local/share");
    case KnownFolder::RoamingAppData: return xdg_dir(env, "XDG_CONFIG_HOME", ".config");
    case KnownFolder::ProgramData: return std::filesystem::path("/var/lib");
    case KnownFolder::Documents: return user_dir(env, "XDG_DOCUMENTS_DIR", "Documents");
    case KnownFolder::Desktop: return user_dir(env, "XDG_DESKTOP_DIR", "Desktop");
    case KnownFolder::Programs: {
      auto data = xdg_dir(env, "XDG_DATA_HOME", ".local/share");
      if (!data) return std::nullopt;
      return *data / "applications";
    }
  }
  // Reached only by a value outside the cases above, since each of them returns.
  return std::nullopt;
}

}  // namespace cva
