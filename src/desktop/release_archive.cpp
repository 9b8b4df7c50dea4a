#include "desktop/release_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cva {
namespace {

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// The parts of a relative entry path without "." parts; nothing for an absolute path or one with "..".
std::optional<std::vector<std::string_view>> relative_parts(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = std::min(path.find('/'), path.size());
    const std::string_view part = path.substr(0, slash);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    path.remove_prefix(std::min(slash + 1, path.size()));
  }
  return parts;
}

// A link target stays inside when it is relative, climbs no higher than the folder and climbs only at its
// start. Entries are never written through links, so the link's own folder is a real one and every link a
// target passes through obeys the same rule.
bool link_stays_inside(std::string_view target, std::size_t link_depth) {
  if (target.empty() || target.front() == '/') return false;
  std::size_t climbs = 0;
  bool named = false;
  while (!target.empty()) {
    const std::size_t slash = std::min(target.find('/'), target.size());
    const std::string_view part = target.substr(0, slash);
    if (part == "..") {
      if (named || ++climbs > link_depth) return false;
    } else if (!part.empty() && part != ".") {
      named = true;
    }
    target.remove_prefix(std::min(slash + 1, target.size()));
  }
  return true;
}

Result<void> copy_data(archive* in, archive* out) {
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    const int read = archive_read_data_block(in, &block, &size, &offset);
    if (read == ARCHIVE_EOF) return {};
    if (read != ARCHIVE_OK) return AppError::internal();
    if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) return AppError::internal();
  }
}

}  // namespace

Result<void> unpack_release_archive(std::span<const std::uint8_t> bytes, const std::filesystem::path& folder,
                                    const ArchiveLimits& limits) {
  std::unique_ptr<archive, ReadDeleter> in(archive_read_new());
  std::unique_ptr<archive, WriteDeleter> out(archive_write_disk_new());
  if (!in || !out) return AppError::internal();
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // Owners are never taken from the archive; the checks of our own come first, these are a second guard.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_memory(in.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return AppError::internal();

  std::uint64_t declared_bytes = 0;
  std::size_t entries = 0;
  archive_entry* entry = nullptr;
  while (true) {
    const int next = archive_read_next_header(in.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    if (next != ARCHIVE_OK || ++entries > limits.max_entries) return AppError::internal();
    const char* name = archive_entry_pathname(entry);
    const auto parts = name ? relative_parts(name) : std::nullopt;
    if (!parts || archive_entry_hardlink(entry)) return AppError::internal();
    const auto type = archive_entry_filetype(entry);
    if (parts->empty()) {
      if (type != AE_IFDIR) return AppError::internal();
      continue;  // the folder itself
    }
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(target, parts->size() - 1)) return AppError::internal();
    } else if (type == AE_IFREG) {
      const la_int64_t size = archive_entry_size(entry);
      if (size < 0 || static_cast<std::uint64_t>(size) > limits.max_unpacked_bytes - declared_bytes)
        return AppError::internal();
      declared_bytes += static_cast<std::uint64_t>(size);
    } else if (type != AE_IFDIR) {
      return AppError::internal();
    }
    std::filesystem::path target = folder;
    for (const auto part : *parts) target /= std::string(part);
    archive_entry_set_pathname(entry, target.c_str());
    // Nothing the archive says makes a file writable by others or run with other rights.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) return AppError::internal();
    if (type == AE_IFREG) {
      if (auto copied = copy_data(in.get(), out.get()); !copied) return copied.error();
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) return AppError::internal();
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) return AppError::internal();
  return {};
}

}  // namespace cva
