#pragma once

#include <filesystem>
#include <string_view>

namespace cva {

// A preview file a previous run left in the cache folder: "preview-" … ".bin".
bool is_stale_preview_name(std::string_view file_name);

// Deletes every regular file of `cache_folder` with a stale preview name; folders, links and other files
// stay. A folder that cannot be listed and files that cannot be deleted are left as they are.
void remove_stale_previews(const std::filesystem::path& cache_folder);

}  // namespace cva
