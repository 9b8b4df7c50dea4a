#pragma once

#include <filesystem>
#include <optional>

#include "core/app_error.h"
#include "os/environment.h"

namespace cva {

inline constexpr char kProductFolderName[] = "CorvaneAI";

// The product's base folders. They are not created here; writers create them on demand.
struct AppDirs {
  std::filesystem::path user;                    // per-user state, previews, branding
  std::optional<std::filesystem::path> machine;  // machine-wide device key and the administrator's code file
};

std::optional<std::filesystem::path> local_app_data_dir(const EnvLookup& env);

// `machine` is present only when the machine folder exists: it is made by the installing package, and an
// ordinary user could not create it below `machine_root`.
Result<AppDirs> app_data_dirs(const EnvLookup& env, const std::filesystem::path& machine_root);
Result<AppDirs> app_data_dirs(const EnvLookup& env);

}  // namespace cva
