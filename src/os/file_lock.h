#pragma once

#include <filesystem>

#include "core/unique_fd.h"

namespace cva {

// An exclusive lock between processes on a lock file, held until the object goes. The file is made with
// `mode` when it is missing; where it cannot be made or opened for writing (a folder of another account), an
// existing one is locked through a read-only open.
class FileLock {
 public:
  FileLock(const std::filesystem::path& file, unsigned mode);
  bool held() const { return fd_.ok(); }

 private:
  UniqueFd fd_;
};

}  // namespace cva
