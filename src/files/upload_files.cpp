/*
 * Lets the user pick a file and then hash it or read pieces of it by handle, refusing to go on
 * once the file is no longer the one picked. A pick stores the path and the file's identity under
 * a new handle in the shared `UploadFilesState`. Hashing and reading find the source by that
 * handle, open its path anew and compare identities both before the first byte and after the last.
 * Cancel, release, eviction and the end of a session set the source's `cancelled` flag, which a
 * running hash checks after each chunk.
 */
#include "files/upload_files.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/unicode_text.h"
#include "core/unique_fd.h"
#include "files/file_extensions.h"

namespace cva {
namespace {

constexpr std::size_t kMaxUploadExtensions = 9;
constexpr std::size_t kMaxUploadSources = 4;
constexpr std::uint64_t kMaxUploadBytes = 1ull << 30;
constexpr std::size_t kHashChunkBytes = 1 << 20;
constexpr std::uint64_t kProgressStepBytes = 16ull << 20;
constexpr std::uint32_t kMaxReadBytes = 8u << 20;

// Size and modification time are included because an edit in place keeps device and inode.
FileIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

bool is_still_the_source(const struct stat& st, const UploadSource& source) {
  return S_ISREG(st.st_mode) && identity_of(st) == source.identity;
}

// A name counts with the extension it shows once trailing dots and spaces are gone ("report.pdf." is a PDF).
bool has_allowed_extension(std::string_view name, const std::vector<std::string>& extensions) {
  // For "report.pdf. " the last character kept is the "f" at index 9, so the first 10 go to
  // `extension_of`. A name of only dots and spaces gives npos and is passed on as empty.
  const std::size_t end = name.find_last_not_of(". ");
  const auto extension = extension_of(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
  // Only the name's extension is lowered here, so the list must already be in lower case.
  return extension &&
         std::find(extensions.begin(), extensions.end(), ascii_lower(*extension)) != extensions.end();
}

// Opens without blocking, so a FIFO or device put in the file's place cannot hang the worker, then checks
// that what was opened is the picked file itself.
Result<UniqueFd> open_verified_upload(const UploadSource& source) {
  UniqueFd file(::open(source.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return AppError::io();
  struct stat st {};
  // Checks the open descriptor rather than the path, so swapping the path afterwards cannot change
  // which file was checked.
  if (::fstat(file.get(), &st) != 0 || !is_still_the_source(st, source)) return AppError::io();
  // Reads of a regular file ignore the flag, but no file system should answer one with EAGAIN.
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return AppError::io();
  return file;
}

// Called after the bytes are read: a write during the reading shows in size or modification time,
// a swapped path in device or inode.
Result<void> check_upload_unchanged(const UploadSource& source) {
  struct stat st {};
  if (::stat(source.path.c_str(), &st) != 0 || !is_still_the_source(st, source)) return AppError::io();
  return {};
}

void emit_upload_progress(const ProgressChannel& channel, std::uint64_t done, std::uint64_t total) {
  channel.send({{"doneBytes", done}, {"totalBytes", total}});
}

Result<UploadPick> register_upload_source(const std::filesystem::path& path,
                                          Guarded<UploadFilesState>& uploads,
                                          const std::vector<std::string>& extensions) {
  if (!path.has_filename()) return AppError::io();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return AppError::io();
  // Filled before the checks, so that a refused file still goes back with its name and size.
  UploadPick pick{std::nullopt, path_text(path.filename()), static_cast<std::uint64_t>(st.st_size)};
  // A refusal is a normal result without a handle, not an error. Empty files are refused, while
  // one of exactly 1 GiB passes.
  if (!S_ISREG(st.st_mode) || !has_allowed_extension(path.filename().native(), extensions) ||
      pick.size_bytes < 1 || pick.size_bytes > kMaxUploadBytes) {
    return pick;
  }
  auto source = std::make_shared<UploadSource>(path, identity_of(st));
  HandleId handle = HandleId::make();
  {
    auto state = lock_state(uploads);
    if (!state) return state.error();
    auto& entries = (*state)->entries;
    entries.emplace_back(handle, std::move(source));
    // New entries go to the back, so the front is the oldest: a fifth pick drops the first. Work
    // that holds the shared pointer keeps its source alive after the erase, which is why the flag
    // is set first.
    while (entries.size() > kMaxUploadSources) {
      entries.front().second->cancelled = true;  // stops a hash or read still running on it
      entries.erase(entries.begin());
    }
  }
  pick.handle = std::move(handle);
  return pick;
}

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Gives a digest only when exactly the picked number of bytes was read and the identity still
// holds at the end.
Result<UploadDigest> hash_upload(const UploadSource& source, const ProgressChannel& progress) {
  auto file = open_verified_upload(source);
  if (!file) return file.error();
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) return AppError::internal();

  const std::uint64_t size = source.identity.size;
  emit_upload_progress(progress, 0, size);
  if (source.cancelled) return AppError::cancelled();
  Bytes buffer(kHashChunkBytes);
  std::uint64_t total = 0;
  std::uint64_t next_report = kProgressStepBytes;
  for (;;) {
    const ssize_t n = ::read(file->get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::io();
    }
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    // Tested inside the loop, so a file that keeps growing ends the hash instead of prolonging it.
    if (total > size) return AppError::io();  // the file grew
    if (EVP_DigestUpdate(digest.get(), buffer.data(), static_cast<std::size_t>(n)) != 1)
      return AppError::internal();
    // A 40 MiB file reports at 0, 16 and 32 MiB here. The full size is left to the report after
    // the final check, so a listener sees it only for an unchanged file.
    if (total >= next_report && total < size) {
      emit_upload_progress(progress, total, size);
      next_report += kProgressStepBytes;
    }
    if (source.cancelled) return AppError::cancelled();
  }
  if (total != size) return AppError::io();  // the file shrank
  if (auto unchanged = check_upload_unchanged(source); !unchanged) return unchanged.error();

  emit_upload_progress(progress, size, size);
  std::array<std::uint8_t, 32> sha256{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(digest.get(), sha256.data(), &length) != 1 || length != sha256.size()) {
    return AppError::internal();
  }
  return UploadDigest{hex_lower(sha256)};
}

// `pread` may return less than asked, so buffer and offset advance together: 10 bytes wanted at
// 100, with 4 delivered, continue as 6 bytes at 104. An empty `out` succeeds without a read.
Result<void> read_exactly(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
  while (!out.empty()) {
    const ssize_t n = ::pread(fd, out.data(), out.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::io();
    }
    if (n == 0) return AppError::io();  // the file is shorter than it was
    out = out.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

}  // namespace

void to_json(Json& json, const UploadPick& pick) {
  json = {{"handle", pick.handle ? Json(pick.handle->text()) : Json(nullptr)},
          {"fileName", pick.file_name},
          {"sizeBytes", pick.size_bytes}};
}

void to_json(Json& json, const UploadDigest& digest) {
  json = {{"sha256", digest.sha256}};
}

// Two outcomes are not errors: an empty optional means the dialog gave no file, and a pick without
// a handle means the file was refused. The dialog's filter is not relied on, as
// `register_upload_source` tests the name against the same list.
Result<std::optional<UploadPick>> upload_pick(CommandContext& ctx, const UploadPickArgs& args) {
  auto extensions = normalize_extension_list(args.extensions, kAllowedUploadExtensions, kMaxUploadExtensions);
  if (!extensions) return extensions.error();
  if (!ctx.dialogs) return AppError::internal();
  auto chosen = ctx.dialogs->pick_file(FileFilter{kUploadFilterName, *extensions});
  if (!chosen) return std::optional<UploadPick>();
  if (!chosen->is_absolute()) return AppError::io();
  auto pick = register_upload_source(*chosen, ctx.state.uploads, *extensions);
  if (!pick) return pick.error();
  return std::optional(std::move(*pick));
}

Result<UploadDigest> upload_hash(CommandContext& ctx, const UploadHashArgs& args) {
  auto source = find_by_handle(ctx.state.uploads, args.handle);
  if (!source) return source.error();
  return hash_upload(**source, args.on_progress);
}

Result<BinaryReply> upload_read(CommandContext& ctx, const UploadReadArgs& args) {
  auto found = find_by_handle(ctx.state.uploads, args.handle);
  if (!found) return found.error();
  const UploadSource& source = **found;
  if (source.cancelled) return AppError::cancelled();
  const std::uint64_t size = source.identity.size;
  // `offset > size` must be tested before the subtraction, which would otherwise wrap. With size
  // 100 and offset 90, lengths 1 to 10 pass; at offset 100 none does. Avoiding `offset + length`
  // keeps a huge offset from overflowing.
  if (args.length == 0 || args.length > kMaxReadBytes || args.offset > size ||
      args.length > size - args.offset) {
    return AppError::not_allowed();
  }
  auto file = open_verified_upload(source);
  if (!file) return file.error();
  Bytes bytes(args.length);
  if (auto read = read_exactly(file->get(), args.offset, bytes); !read) return read.error();
  // The bytes are handed out only if the file stayed the same while they were read.
  if (auto unchanged = check_upload_unchanged(source); !unchanged) return unchanged.error();
  return BinaryReply{std::move(bytes)};
}

Result<void> upload_cancel(CommandContext& ctx, const UploadHandleArgs& args) {
  auto id = HandleId::parse(args.handle);
  if (!id) return id.error();
  auto state = lock_state(ctx.state.uploads);
  if (!state) return state.error();
  // A handle with no entry is no error, so cancelling after a release or an eviction succeeds and
  // does nothing.
  for (const auto& [handle, source] : (*state)->entries) {
    if (handle == *id) source->cancelled = true;
  }
  return {};
}

Result<void> upload_release(CommandContext& ctx, const UploadHandleArgs& args) {
  auto id = HandleId::parse(args.handle);
  if (!id) return id.error();
  auto state = lock_state(ctx.state.uploads);
  if (!state) return state.error();
  auto& entries = (*state)->entries;
  const auto it =
      std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == *id; });
  if (it != entries.end()) {
    // Erasing alone would not stop a running hash, which has its own pointer to the source.
    it->second->cancelled = true;
    entries.erase(it);
  }
  return {};
}

Result<void> release_all_upload_sources(Guarded<UploadFilesState>& uploads) {
  auto state = lock_state(uploads);
  if (!state) return state.error();
  for (const auto& entry : (*state)->entries) entry.second->cancelled = true;
  (*state)->entries.clear();
  return {};
}

}  // namespace cva
