#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "core/app_error.h"

namespace cva {

struct ArchiveLimits {
  std::uint64_t max_unpacked_bytes = 2ull << 30;  // the sum of the files' declared sizes
  std::size_t max_entries = 100'000;
};

// Unpacks a gzip-compressed tar archive into `folder`, an existing empty folder without symbolic links on its
// path. Only directories, regular files and symbolic links that stay inside the folder are written; an entry
// with an absolute path, a ".." part, a hard link, a device, a pipe or a socket, or an archive over the
// limits fails the whole unpacking ("INTERNAL"), and the caller removes the folder.
Result<void> unpack_release_archive(std::span<const std::uint8_t> archive,
                                    const std::filesystem::path& folder, const ArchiveLimits& limits);

}  // namespace cva
