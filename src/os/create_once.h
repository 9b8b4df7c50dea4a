#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/file_io.h"

namespace cva {

enum class CreateOnce : std::uint8_t { created, already_exists };

// Puts `bytes` at `target` unless a file is already there, so that of writers racing in any process exactly
// one creates it and no reader sees a part: a synced temporary sibling is linked into place, or renamed
// without replacing where the file system has no hard links; only where neither works is the target written
// directly. The file gets permission bits `mode`. The folder must exist; it is synced after a creation.
IoResult<CreateOnce> create_file_once(const std::filesystem::path& target,
                                      std::span<const std::uint8_t> bytes, unsigned mode);

// The two ways `create_file_once` puts a finished file in place; neither touches an existing target.
IoResult<CreateOnce> place_by_link(const std::filesystem::path& finished,
                                   const std::filesystem::path& target);
IoResult<CreateOnce> place_by_rename(const std::filesystem::path& finished,
                                     const std::filesystem::path& target);

}  // namespace cva
