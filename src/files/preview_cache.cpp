#include "files/preview_cache.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "core/file_io.h"
#include "core/unique_fd.h"
#include "files/files.h"

namespace cva {
namespace {

constexpr std::size_t kMaxPreviewEntries = 2;
constexpr std::uint64_t kMaxPreviewBytes = 1ull << 30;
constexpr std::size_t kMaxPreviewChunkBytes = 8u << 20;
constexpr std::size_t kMaxOffsetDigits = 16;
constexpr std::size_t kSha256Bytes = 32;

using Sha256 = std::array<std::uint8_t, kSha256Bytes>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}  // namespace

// What an entry's own lock guards. Append, finish and read hold it for their file work, so a release or an
// eviction waits until they are done.
struct PreviewFile {
  std::filesystem::path path;
  UniqueFd writer;  // open while the entry takes chunks
  std::uint64_t declared_size = 0;
  Sha256 expected_sha256{};
  DigestContext running_sha256{nullptr, EVP_MD_CTX_free};  // over the bytes written so far
  std::uint64_t written = 0;
  bool finished = false;
};

struct PreviewEntry {
  explicit PreviewEntry(PreviewFile f) : file(std::move(f)) {}
  Guarded<PreviewFile> file;
};

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<Sha256> parse_sha256(std::string_view text) {
  if (text.size() != kSha256Bytes * 2) return std::nullopt;
  Sha256 digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = hex_digit(text[2 * i]);
    const int low = hex_digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return digest;
}

// 1 to 16 ASCII digits: no sign, no spaces, never more than fits.
std::optional<std::uint64_t> parse_offset(std::string_view text) {
  if (text.empty() || text.size() > kMaxOffsetDigits) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// The entry is left neither writable nor finished, so a command that still holds it refuses to use it.
void close_and_delete_preview_file(PreviewFile& file) {
  file.writer.reset();
  file.finished = false;
  (void)remove_file_if_exists(file.path);  // a file left behind goes at the next start
}

void evict_preview_entry(PreviewEntry& entry) {
  if (auto file = lock_state(entry.file)) close_and_delete_preview_file(**file);
}

Result<std::shared_ptr<PreviewEntry>> create_preview_entry(const std::filesystem::path& path,
                                                           std::uint64_t size, const Sha256& expected) {
  PreviewFile file;
  file.path = path;
  file.declared_size = size;
  file.expected_sha256 = expected;
  // Handles are never made twice, so a file of this name can only be someone else's: never open it.
  file.writer.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.writer.ok()) return AppError::io();
  file.running_sha256.reset(EVP_MD_CTX_new());
  if (!file.running_sha256 || EVP_DigestInit_ex(file.running_sha256.get(), EVP_sha256(), nullptr) != 1) {
    close_and_delete_preview_file(file);
    return AppError::internal();
  }
  return std::make_shared<PreviewEntry>(std::move(file));
}

// Appends the pair and evicts the oldest beyond two. This is the one place that holds the list's lock and an
// entry's lock together, always in that order.
Result<void> add_preview_entry(Guarded<PreviewCacheState>& previews, HandleId handle,
                               std::shared_ptr<PreviewEntry> entry) {
  auto state = lock_state(previews);
  if (!state) return state.error();
  auto& entries = (*state)->entries;
  entries.emplace_back(std::move(handle), std::move(entry));
  while (entries.size() > kMaxPreviewEntries) {
    const std::shared_ptr<PreviewEntry> oldest = std::move(entries.front().second);
    entries.erase(entries.begin());
    evict_preview_entry(*oldest);
  }
  return {};
}

Result<void> write_all_at(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::io();
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

Result<void> append_preview_chunk(PreviewFile& file, std::uint64_t offset,
                                  std::span<const std::uint8_t> chunk) {
  if (chunk.empty() || chunk.size() > kMaxPreviewChunkBytes || offset > file.declared_size ||
      chunk.size() > file.declared_size - offset || offset != file.written || !file.writer.ok()) {
    return AppError::not_allowed();
  }
  // Written at its offset, so a chunk whose write failed part-way can be sent again in the same place.
  if (auto written = write_all_at(file.writer.get(), offset, chunk); !written) return written.error();
  if (EVP_DigestUpdate(file.running_sha256.get(), chunk.data(), chunk.size()) != 1)
    return AppError::internal();
  file.written += chunk.size();
  return {};
}

Result<void> finish_preview_file(PreviewFile& file) {
  if (!file.writer.ok()) return AppError::not_allowed();
  const bool closed = file.writer.close();
  Sha256 digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(file.running_sha256.get(), digest.data(), &length) != 1 || length != digest.size()) {
    return AppError::internal();
  }
  if (!closed) return AppError::io();
  if (file.written != file.declared_size || digest != file.expected_sha256) return AppError::not_allowed();
  struct stat st {};
  if (::stat(file.path.c_str(), &st) != 0) return AppError::io();
  if (static_cast<std::uint64_t>(st.st_size) != file.written) return AppError::not_allowed();
  file.finished = true;
  return {};
}

Result<Bytes> read_preview_range(const PreviewFile& file, std::uint64_t offset, std::uint32_t length) {
  if (!file.finished || length == 0 || length > kMaxPreviewChunkBytes || offset > file.declared_size ||
      length > file.declared_size - offset) {
    return AppError::not_allowed();
  }
  UniqueFd reader(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!reader.ok()) return AppError::io();
  struct stat st {};
  if (::fstat(reader.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != file.declared_size)
    return AppError::io();
  if (::lseek(reader.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return AppError::io();
  Bytes bytes(length);
  auto read = read_fully(reader.get(), bytes);
  if (!read || *read != bytes.size()) return AppError::io();
  return bytes;
}

// The platform's copy to a temporary sibling, flushed to disk, then renamed over the target; the temporary
// file goes on every failure.
bool copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& target) {
  const std::filesystem::path temp = temp_sibling_path(target);
  const unsigned mode = document_mode(target);
  std::error_code ec;
  bool done = std::filesystem::copy_file(source, temp, std::filesystem::copy_options::none, ec) && !ec;
  if (done) {
    // The copy has the cache file's private bits; a saved document gets the user's.
    UniqueFd copy(::open(temp.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    done = copy.ok() && ::fchmod(copy.get(), static_cast<mode_t>(mode)) == 0 && ::fsync(copy.get()) == 0 &&
           copy.close();
  }
  done = done && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!done) {
    (void)remove_file_if_exists(temp);
    return false;
  }
  (void)sync_directory(target.parent_path());  // the copy is in place; only its durability is in question
  return true;
}

}  // namespace

Result<std::filesystem::path> preview_cache_dir(const CommandContext& ctx) {
  auto dirs = ctx.dirs();
  if (!dirs) return dirs.error();
  return dirs->user / kPreviewCacheFolderName;
}

Result<std::string> preview_cache_begin(CommandContext& ctx, const PreviewCacheBeginArgs& args) {
  auto folder = preview_cache_dir(ctx);
  if (!folder) return folder.error();
  if (args.size_bytes == 0 || args.size_bytes > kMaxPreviewBytes) return AppError::not_allowed();
  const auto expected = parse_sha256(args.sha256);
  if (!expected) return AppError::not_allowed();
  if (!create_private_directories(*folder)) return AppError::io();

  HandleId handle = HandleId::make();
  auto entry =
      create_preview_entry(*folder / ("preview-" + handle.text() + ".bin"), args.size_bytes, *expected);
  if (!entry) return entry.error();
  const std::shared_ptr<PreviewEntry> created = *entry;
  if (auto added = add_preview_entry(ctx.state.previews, handle, std::move(*entry)); !added) {
    // Not in the list, so nothing else can reach it: its file must not outlive this failure.
    evict_preview_entry(*created);
    return added.error();
  }
  return handle.text();
}

Result<void> preview_cache_append(CommandContext& ctx, const PreviewCacheAppendArgs& args) {
  if (!args.handle || !args.offset || !args.chunk) return AppError::not_allowed();
  const auto offset = parse_offset(*args.offset);
  if (!offset) return AppError::not_allowed();
  auto entry = find_by_handle(ctx.state.previews, *args.handle);
  if (!entry) return entry.error();
  auto file = lock_state((*entry)->file);
  if (!file) return file.error();
  return append_preview_chunk(**file, *offset, *args.chunk);
}

Result<void> preview_cache_finish(CommandContext& ctx, const PreviewHandleArgs& args) {
  auto entry = find_by_handle(ctx.state.previews, args.handle);
  if (!entry) return entry.error();
  AppError failure;
  {
    auto file = lock_state((*entry)->file);
    if (!file) return file.error();
    auto finished = finish_preview_file(**file);
    if (finished) return {};
    failure = finished.error();
  }
  // A failed finish leaves neither the entry nor its file.
  (void)preview_cache_release(ctx, args);
  return failure;
}

Result<BinaryReply> preview_cache_read(CommandContext& ctx, const PreviewCacheReadArgs& args) {
  auto entry = find_by_handle(ctx.state.previews, args.handle);
  if (!entry) return entry.error();
  auto file = lock_state((*entry)->file);
  if (!file) return file.error();
  auto bytes = read_preview_range(**file, args.offset, args.length);
  if (!bytes) return bytes.error();
  return BinaryReply{std::move(*bytes)};
}

Result<std::optional<std::string>> preview_cache_save(CommandContext& ctx, const PreviewCacheSaveArgs& args) {
  auto extensions = normalize_export_extensions(args.extensions);
  if (!extensions) return extensions.error();
  if (auto valid = validate_filter_name(args.filter_name); !valid) return valid.error();
  auto entry = find_by_handle(ctx.state.previews, args.handle);
  if (!entry) return entry.error();
  std::filesystem::path source;
  {
    auto file = lock_state((*entry)->file);
    if (!file) return file.error();
    if (!(*file)->finished) return AppError::not_allowed();
    source = (*file)->path;
  }
  // Unlocked from here: a release meanwhile makes the copy fail, or leaves it to the start-up clean-up.
  auto chosen = show_save_dialog(ctx, {args.default_name, args.filter_name, *extensions});
  if (!chosen) return chosen.error();
  if (!*chosen) return std::optional<std::string>();
  if (!copy_file_atomically(source, **chosen)) return AppError::io();
  auto text = remember_saved_path(ctx.state.files, **chosen);
  if (!text) return text.error();
  return std::optional(std::move(*text));
}

Result<void> preview_cache_release(CommandContext& ctx, const PreviewHandleArgs& args) {
  auto id = HandleId::parse(args.handle);
  if (!id) return id.error();
  std::shared_ptr<PreviewEntry> removed;
  {
    auto state = lock_state(ctx.state.previews);
    if (!state) return state.error();
    auto& entries = (*state)->entries;
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&](const auto& pair) { return pair.first == *id; });
    if (it == entries.end()) return {};
    removed = std::move(it->second);
    entries.erase(it);
  }
  auto file = lock_state(removed->file);
  if (!file) return file.error();
  close_and_delete_preview_file(**file);
  return {};
}

Result<void> clear_preview_cache(Guarded<PreviewCacheState>& previews) {
  HandleList<PreviewEntry> taken;
  {
    auto state = lock_state(previews);
    if (!state) return state.error();
    taken.swap((*state)->entries);
  }
  for (const auto& [handle, entry] : taken) evict_preview_entry(*entry);
  return {};
}

}  // namespace cva
