#pragma once

#include <filesystem>

#include "core/app_error.h"

namespace cva {

// A new empty folder beside `folder`, on the same file system, named ".<name>.next-XXXXXX"; its path has no
// symbolic links, with the folder's access (without write access for others).
Result<std::filesystem::path> make_sibling_folder(const std::filesystem::path& folder);

// Puts `next` in the place of `folder` in one step where the file system can, so the folder's path always
// holds one whole release; the old contents end up at `next`'s path. Elsewhere the old folder is moved aside
// (and back again should the second move fail) and removed.
Result<void> exchange_folders(const std::filesystem::path& next, const std::filesystem::path& folder);

}  // namespace cva
