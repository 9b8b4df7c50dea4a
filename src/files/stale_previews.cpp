#include "files/stale_previews.h"

#include <system_error>

namespace cva {

bool is_stale_preview_name(std::string_view file_name) {
  return file_name.starts_with("preview-") && file_name.ends_with(".bin");
}

void remove_stale_previews(const std::filesystem::path& cache_folder) {
  std::error_code ec;
  std::filesystem::directory_iterator entries(cache_folder, ec);
  if (ec) return;
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const auto& entry = *it;
    if (!is_stale_preview_name(entry.path().filename().native())) continue;
    // symlink_status: a link named like a preview is not ours to follow.
    if (!std::filesystem::is_regular_file(entry.symlink_status(ec)) || ec) continue;
    std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace cva
