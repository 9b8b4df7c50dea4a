/*
 * Works out the per-user and machine-wide product folders, looking up the base folders through
 * `env`.
 */
#include "os/app_dirs.h"

#include "os/known_folders.h"

namespace cva {

std::optional<std::filesystem::path> local_app_data_dir(const EnvLookup& env) {
  return known_folder_path(KnownFolder::LocalAppData, env);
}

Result<AppDirs> app_data_dirs(const EnvLookup& env, const std::filesystem::path& machine_root) {
  auto local = local_app_data_dir(env);
  if (!local) return AppError::io();
  AppDirs dirs{*local / kProductFolderName, std::nullopt};
  std::error_code ec;
  const std::filesystem::path machine = machine_root / kProductFolderName;
  // A relative root would depend on the current directory. With `ec`, a folder that is missing or
  // cannot be examined yields false instead of throwing.
  if (machine_root.is_absolute() && std::filesystem::is_directory(machine, ec)) dirs.machine = machine;
  return dirs;
}

Result<AppDirs> app_data_dirs(const EnvLookup& env) {
  return app_data_dirs(env, *known_folder_path(KnownFolder::ProgramData, env));
}

}  // namespace cva
