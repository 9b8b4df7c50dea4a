/*
 * Reads, replaces and removes files through POSIX calls and reports failures as std::error_code
 * values. A replacement goes through a synced temporary sibling that is renamed over the target,
 * so the steps in write_file_atomically must keep their order. Reading checks the opened
 * descriptor and stops at a byte limit. The temporary name is built in one function and recognised
 * in another, and the two must change together.
 */
#include "core/file_io.h"

#include "core/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace cva {
namespace {

// Call this straight after the failing call, since a later one may overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

// The codes start at 1 because a std::error_code of value 0 means success.
class FileErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "file"; }
  std::string message(int code) const override {
    switch (static_cast<FileError>(code)) {
      case FileError::file_too_large: return "file too large";
      case FileError::path_has_no_parent: return "path has no parent";
      case FileError::not_a_regular_file: return "not a regular file";
    }
    return "file error";
  }
};

// write() may accept fewer bytes than offered: if 3000 of 5000 are taken, the loop goes on with
// the remaining 2000. An empty span succeeds without a call.
IoResult<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

// Read where the kernel reports it: umask() itself would change the mask for every thread while it asks.
unsigned current_umask() {
  constexpr unsigned kUsualUmask = 022;
  UniqueFd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  if (!status.ok()) return kUsualUmask;
  std::array<std::uint8_t, 4096> text{};  // the line is near the start; the last byte stays a terminator
  auto read = read_fully(status.get(), std::span(text).first(text.size() - 1));
  if (!read) return kUsualUmask;
  const std::string_view status_text(reinterpret_cast<const char*>(text.data()), *read);
  // The leading newline ties the label to the start of a line. For "Umask:\t0022", strtoul skips
  // the tab and reads octal 022.
  constexpr std::string_view kLabel = "\nUmask:";
  const auto at = status_text.find(kLabel);
  if (at == std::string_view::npos) return kUsualUmask;
  return static_cast<unsigned>(std::strtoul(status_text.data() + at + kLabel.size(), nullptr, 8)) & 0777;
}

}  // namespace

const std::error_category& file_error_category() {
  // Error categories compare by address, so there has to be one shared instance.
  static const FileErrorCategory category;
  return category;
}

std::error_code make_error_code(FileError e) { return {static_cast<int>(e), file_error_category()}; }

// Staying in the target's folder keeps the later rename within one file system, where it can
// replace the target in one step. The 8 random bytes become the 16 hex digits that
// is_temp_sibling_name expects.
std::filesystem::path temp_sibling_path(const std::filesystem::path& target) {
  std::array<std::uint8_t, 8> random{};
  random_bytes(random);
  std::string name = "." + target.filename().string() + "." + hex_lower(random) + ".tmp";
  return target.parent_path() / name;
}

unsigned document_mode(const std::filesystem::path& target) {
  struct stat st{};
  // lstat does not follow a link, so a link at the target gets the default mode. With umask 022
  // that is 0666 & ~022 = 0644.
  if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  return 0666 & ~current_umask();
}

bool is_temp_sibling_name(std::string_view file_name, std::string_view target_name) {
  constexpr std::size_t kRandomDigits = 16;
  constexpr std::string_view kSuffix = ".tmp";
  // For target "a.txt" the length must be 1 + 5 + 1 + 16 + 4 = 27. Checking it first keeps the
  // indexing and substr calls below in range.
  if (file_name.size() != 1 + target_name.size() + 1 + kRandomDigits + kSuffix.size()) return false;
  if (file_name[0] != '.' || file_name.substr(1, target_name.size()) != target_name) return false;
  std::string_view rest = file_name.substr(1 + target_name.size());
  if (rest[0] != '.' || !rest.ends_with(kSuffix)) return false;
  const std::string_view digits = rest.substr(1, kRandomDigits);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

IoResult<void> write_new_file_synced(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                     unsigned mode) {
  // O_EXCL makes an existing name an error instead of overwriting it. The file starts as 0600 and
  // gets its wider mode, if any, before the first byte is written.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.ok()) return last_error();
  // Set on the open file, so the umask cannot narrow bits that were asked for.
  if (mode != 0600 && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return last_error();
  if (auto written = write_all(fd.get(), bytes); !written) return written.error();
  if (::fsync(fd.get()) != 0) return last_error();
  // Closing is checked as well, since some file systems report a write failure only then.
  if (!fd.close()) return last_error();
  return {};
}

IoResult<void> create_private_directories(const std::filesystem::path& folder) {
  std::filesystem::path current;
  for (const auto& part : folder) {
    // For "/a/b" this tries "/", "/a" and "/a/b" in turn. Folders that already exist keep their
    // mode.
    current /= part;
    if (::mkdir(current.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return last_error();
  }
  // EEXIST is also what mkdir gives for a plain file of that name, so the final path must still
  // prove to be a folder. stat follows links, so a link to a folder is accepted.
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0) return last_error();
  if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

IoResult<void> sync_directory(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.ok()) return last_error();
  if (::fsync(fd.get()) != 0) return last_error();
  return {};
}

IoResult<void> write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                     FileAccess access) {
  const std::filesystem::path parent = target.parent_path();
  // A bare "notes.txt" has an empty parent and "dir/" has no file name; both are refused before
  // anything is created.
  if (parent.empty() || !target.has_filename()) return make_error_code(FileError::path_has_no_parent);
  if (auto made = create_private_directories(parent); !made) return made.error();
  const std::filesystem::path temp = temp_sibling_path(target);
  // Read before the rename, while the file being replaced still has its permission bits to copy.
  const unsigned mode = access == FileAccess::private_state ? 0600 : document_mode(target);
  auto written = write_new_file_synced(temp, bytes, mode);
  // The data is synced before the rename, so the target name does not come to point at content
  // that may not be on disk. The error is stored at once because the unlink below can change
  // errno.
  if (written && ::rename(temp.c_str(), target.c_str()) != 0) written = last_error();
  if (!written) {
    ::unlink(temp.c_str());
    return written.error();
  }
  // The new content is in place; a failed folder sync only weakens durability across a power loss.
  (void)sync_directory(parent);
  return {};
}

void remove_regular_files_named(const std::filesystem::path& folder,
                                const std::function<bool(std::string_view file_name)>& chosen) {
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  if (ec) return;
  // A failed removal does not end the walk: increment overwrites `ec` before it is tested again.
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const auto& entry = *it;
    if (!chosen(entry.path().filename().native())) continue;
    // symlink_status: a link so named is not ours to follow.
    if (!std::filesystem::is_regular_file(entry.symlink_status(ec)) || ec) continue;
    std::filesystem::remove(entry.path(), ec);
  }
}

IoResult<void> remove_file_if_exists(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return last_error();
}

// A short read is not taken as the end; only a read of 0 bytes is. A result smaller than the
// buffer therefore means the file ended, which read_file_limited relies on. After an error the
// count of bytes already read is not returned.
IoResult<std::size_t> read_fully(int fd, std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

IoResult<std::optional<Bytes>> read_file_limited(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer (the caller may hold its state's lock meanwhile).
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.ok()) {
    if (errno == ENOENT) return std::optional<Bytes>();
    return last_error();
  }
  // Checking the open descriptor rather than the path means the file tested is the one that is
  // read.
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return last_error();
  if (!S_ISREG(st.st_mode)) return make_error_code(FileError::not_a_regular_file);
  // The extra byte tells a file of exactly `limit` bytes from a longer one. With limit 10, a
  // 10-byte file leaves the 11-byte buffer short and passes, while a longer one fills it and is
  // refused.
  const std::size_t cap = limit + 1;
  Bytes buffer(std::min<std::size_t>(cap, 4096));
  std::size_t filled = 0;
  while (filled < cap) {
    // Doubling keeps small files cheap: for limit 10000 the buffer goes 4096, 8192, 10001.
    if (filled == buffer.size()) buffer.resize(std::min(cap, buffer.size() * 2));
    auto n = read_fully(fd.get(), std::span(buffer).subspan(filled));
    if (!n) return n.error();
    filled += *n;
    if (filled < buffer.size()) break;  // the end of the file
  }
  if (filled > limit) return make_error_code(FileError::file_too_large);
  // An empty file ends here as an empty buffer, which differs from the nullopt of an absent one.
  buffer.resize(filled);
  return std::optional<Bytes>(std::move(buffer));
}

}  // namespace cva
