#pragma once

#include <filesystem>

#include "core/app_error.h"

namespace cva {

// Runs `executable` in place of this process, with this process's environment and no arguments. Returns only
// when it cannot ("INTERNAL").
Result<void> replace_process(const std::filesystem::path& executable);

}  // namespace cva
