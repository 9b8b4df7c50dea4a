#include "os/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace cva {

FileLock::FileLock(const std::filesystem::path& file, unsigned mode) {
  // O_NONBLOCK: a FIFO put in its place must not stall the open; flock then refuses it.
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  fd_.reset(::open(file.c_str(), O_RDWR | O_CREAT | kFlags, static_cast<mode_t>(mode)));
  if (!fd_.ok() && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd_.reset(::open(file.c_str(), O_RDONLY | kFlags));
  }
  if (!fd_.ok()) return;
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fd_.reset();
    return;
  }
  while (::flock(fd_.get(), LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    fd_.reset();
    return;
  }
}

}  // namespace cva
