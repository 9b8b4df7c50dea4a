#pragma once

#include <filesystem>
#include <functional>

#include "config/app_config.h"
#include "desktop/release_archive.h"
#include "os/https_get.h"
#include "os/replace_process.h"

namespace cva {

// What the updater reaches: the feed and release key of the built-in configuration, the HTTP client's reach,
// the archive's limits and how the installed executable is started. Tests give a local feed with their own
// key and watch the start instead of being replaced by it.
struct UpdaterReach {
  UpdaterSettings settings = updater_settings();
  HttpReach http = {};
  ArchiveLimits limits = {};
  std::function<Result<void>(const std::filesystem::path& executable)> start = replace_process;
};

}  // namespace cva
