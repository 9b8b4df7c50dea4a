#pragma once

#include <filesystem>
#include <optional>

namespace cva {

// The absolute path of the running executable, or nothing when the system cannot say.
std::optional<std::filesystem::path> running_executable_path();

}  // namespace cva
