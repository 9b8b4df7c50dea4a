#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"

namespace cva {

// In the per-user folder; every entry's file is "preview-" + handle + ".bin" in it.
inline constexpr char kPreviewCacheFolderName[] = "cache";

// The cache folder; "IO" when there is no per-user folder.
Result<std::filesystem::path> preview_cache_dir(const CommandContext& ctx);

struct PreviewCacheBeginArgs {
  std::uint64_t size_bytes;
  std::string sha256;
  static PreviewCacheBeginArgs read(ArgReader& r) {
    return {r.integer<std::uint64_t>("sizeBytes"), r.string("sha256")};
  }
};

// A new entry for a file of `sizeBytes` bytes whose SHA-256 is `sha256` (64 lowercase hex digits); its
// handle. The third entry evicts the oldest.
Result<std::string> preview_cache_begin(CommandContext& ctx, const PreviewCacheBeginArgs& args);

// The chunk comes as the raw body, its entry and place in the headers.
struct PreviewCacheAppendArgs {
  std::optional<std::string> handle;
  std::optional<std::string> offset;
  std::optional<Bytes> chunk;  // absent for a JSON body
  static PreviewCacheAppendArgs read(ArgReader& r) {
    return {r.optional_header("x-handle"), r.optional_header("x-offset"), r.take_raw_body()};
  }
};

// Writes the next chunk of an entry; chunks come strictly in order, without gaps or repeats.
Result<void> preview_cache_append(CommandContext& ctx, const PreviewCacheAppendArgs& args);

struct PreviewHandleArgs {
  std::string handle;
  static PreviewHandleArgs read(ArgReader& r) { return {r.string("handle")}; }
};

// Checks the written file against the declared size and SHA-256. A failed finish removes the entry and its
// file; only a finished entry can be read or saved.
Result<void> preview_cache_finish(CommandContext& ctx, const PreviewHandleArgs& args);

struct PreviewCacheReadArgs {
  std::string handle;
  std::uint64_t offset;
  std::uint32_t length;
  static PreviewCacheReadArgs read(ArgReader& r) {
    return {r.string("handle"), r.integer<std::uint64_t>("offset"), r.integer<std::uint32_t>("length")};
  }
};

// Up to 8 MiB of a finished entry as raw bytes.
Result<BinaryReply> preview_cache_read(CommandContext& ctx, const PreviewCacheReadArgs& args);

struct PreviewCacheSaveArgs {
  std::string handle;
  std::string default_name;
  std::string filter_name;
  std::vector<std::string> extensions;
  static PreviewCacheSaveArgs read(ArgReader& r) {
    return {r.string("handle"), r.string("defaultName"), r.string("filterName"), r.string_list("extensions")};
  }
};

// Copies a finished entry where the user chooses; the saved path's text, or null when the user cancels.
Result<std::optional<std::string>> preview_cache_save(CommandContext& ctx, const PreviewCacheSaveArgs& args);

// Drops the entry and deletes its file; an unknown handle is no error.
Result<void> preview_cache_release(CommandContext& ctx, const PreviewHandleArgs& args);

// Drops every entry and deletes its file, for the end of a session.
Result<void> clear_preview_cache(Guarded<PreviewCacheState>& previews);

}  // namespace cva
