#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/file_io.h"
#include "core/secret.h"

namespace cva {

// Reads `name` in `folder` only when none but root can have written it: the opened file is a regular file
// (never a symbolic link or a FIFO) owned by root, and neither it nor the opened folder is owned by another
// account or writable by group or others, by mode bits or by an access-list entry. Both are checked on their
// descriptors, so a path swapped meanwhile cannot slip through.
// nullopt: no such file, or one that fails those tests. Errors: opening or reading failed, or
// FileError::file_too_large when the file holds more than `limit` bytes.
IoResult<std::optional<SecretBytes>> read_root_controlled_file(const std::filesystem::path& folder,
                                                               std::string_view name, std::size_t limit);

}  // namespace cva
