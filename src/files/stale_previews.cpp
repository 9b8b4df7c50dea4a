#include "files/stale_previews.h"

#include "core/file_io.h"

namespace cva {

bool is_stale_preview_name(std::string_view file_name) {
  return file_name.starts_with("preview-") && file_name.ends_with(".bin");
}

void remove_stale_previews(const std::filesystem::path& cache_folder) {
  remove_regular_files_named(cache_folder, is_stale_preview_name);
}

}  // namespace cva
