#include "os/create_once.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace cva {
namespace {

IoResult<CreateOnce> outcome_of(int status) {
  if (status == 0) return CreateOnce::created;
  if (errno == EEXIST) return CreateOnce::already_exists;
  return std::error_code(errno, std::generic_category());
}

// Not atomic: a reader may see a part. Only for file systems that can neither link nor rename without
// replacing.
IoResult<CreateOnce> create_directly(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                     unsigned mode) {
  auto written = write_new_file_synced(target, bytes);
  if (!written) {
    if (written.error() == std::errc::file_exists) return CreateOnce::already_exists;
    return written.error();
  }
  if (::chmod(target.c_str(), mode) != 0) return std::error_code(errno, std::generic_category());
  return CreateOnce::created;
}

}  // namespace

IoResult<CreateOnce> place_by_link(const std::filesystem::path& finished,
                                   const std::filesystem::path& target) {
  return outcome_of(::link(finished.c_str(), target.c_str()));
}

IoResult<CreateOnce> place_by_rename(const std::filesystem::path& finished,
                                     const std::filesystem::path& target) {
  return outcome_of(::renameat2(AT_FDCWD, finished.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE));
}

IoResult<CreateOnce> create_file_once(const std::filesystem::path& target,
                                      std::span<const std::uint8_t> bytes, unsigned mode) {
  const std::filesystem::path temp = temp_sibling_path(target);
  auto written = write_new_file_synced(temp, bytes);
  if (written && ::chmod(temp.c_str(), mode) != 0) written = std::error_code(errno, std::generic_category());
  IoResult<CreateOnce> placed = CreateOnce::already_exists;
  if (written) {
    placed = place_by_link(temp, target);
    if (!placed) placed = place_by_rename(temp, target);
  }
  ::unlink(temp.c_str());  // after a rename the name is already gone
  if (!written) return written.error();
  if (!placed) placed = create_directly(target, bytes, mode);
  // A failed folder sync only weakens durability across a power loss; the file is in place.
  if (placed && *placed == CreateOnce::created) (void)sync_directory(target.parent_path());
  return placed;
}

}  // namespace cva
