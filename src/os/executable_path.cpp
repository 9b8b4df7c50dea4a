#include "os/executable_path.h"

#include <system_error>

namespace cva {

std::optional<std::filesystem::path> running_executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  // A replaced executable reads back with " (deleted)" appended: that path no longer names it.
  if (error || !path.is_absolute() || path.native().ends_with(" (deleted)")) return std::nullopt;
  return path;
}

}  // namespace cva
