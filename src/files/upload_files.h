#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"

namespace cva {

inline constexpr std::array<std::string_view, 9> kAllowedUploadExtensions = {
    "pdf", "docx", "xlsx", "pptx", "txt", "csv", "png", "jpg", "jpeg"};
inline constexpr char kUploadFilterName[] = "Files you can upload";

// What tells the picked file from any other: a replacement keeps neither device nor inode, even when its size
// and modification time are the same.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// One picked file. Every hash and read opens it anew and checks it is still this file.
struct UploadSource {
  UploadSource(std::filesystem::path p, FileIdentity id) : path(std::move(p)), identity(id) {}
  const std::filesystem::path path;
  const FileIdentity identity;
  std::atomic<bool> cancelled{false};  // set once, never cleared
};

struct UploadPickArgs {
  std::vector<std::string> extensions;
  static UploadPickArgs read(ArgReader& r) { return {r.string_list("extensions")}; }
};

// A picked file; `handle` is empty when the file was refused.
struct UploadPick {
  std::optional<HandleId> handle;
  std::string file_name;
  std::uint64_t size_bytes = 0;
};
void to_json(Json& json, const UploadPick& pick);

// Lets the user pick one file; null when the dialog is cancelled.
Result<std::optional<UploadPick>> upload_pick(CommandContext& ctx, const UploadPickArgs& args);

struct UploadHashArgs {
  std::string handle;
  ProgressChannel on_progress;
  static UploadHashArgs read(ArgReader& r) { return {r.string("handle"), r.channel("onProgress")}; }
};

struct UploadDigest {
  std::string sha256;  // 64 lowercase hex digits
};
void to_json(Json& json, const UploadDigest& digest);

Result<UploadDigest> upload_hash(CommandContext& ctx, const UploadHashArgs& args);

struct UploadReadArgs {
  std::string handle;
  std::uint64_t offset;
  std::uint32_t length;
  static UploadReadArgs read(ArgReader& r) {
    return {r.string("handle"), r.integer<std::uint64_t>("offset"), r.integer<std::uint32_t>("length")};
  }
};

// Up to 8 MiB of the file as raw bytes.
Result<BinaryReply> upload_read(CommandContext& ctx, const UploadReadArgs& args);

struct UploadHandleArgs {
  std::string handle;
  static UploadHandleArgs read(ArgReader& r) { return {r.string("handle")}; }
};

// Both run on the delivering thread and take the lock only to set a flag or drop an entry.
Result<void> upload_cancel(CommandContext& ctx, const UploadHandleArgs& args);
Result<void> upload_release(CommandContext& ctx, const UploadHandleArgs& args);

// Cancels and drops every source, for the end of a session.
Result<void> release_all_upload_sources(Guarded<UploadFilesState>& uploads);

}  // namespace cva
