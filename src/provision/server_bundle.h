#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "core/util.h"

namespace cva {

inline constexpr std::string_view kBundleFormat = "corvaneai-server-bundle";
inline constexpr std::uint64_t kBundleFormatVersion = 2;
inline constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
inline constexpr std::size_t kMaxBundleFileBytes = 16 * 1024 * 1024;

struct BundleMigration {
  std::string version;
  std::string name;
  std::string file;
  std::string sha256;
};

struct BundleFunction {
  std::string name;
  std::string path;
  std::string sha256;
};

struct BundleManifest {
  std::string format;
  std::uint64_t v = 0;
  std::string server_version;
  std::vector<BundleMigration> migrations;
  std::vector<BundleFunction> functions;
};

// A bundle whose manifest passed every check and whose files matched their digests when it was loaded. The
// contents are not kept: every use reads its file again through the verified read.
struct ServerBundle {
  std::filesystem::path dir;
  BundleManifest manifest;
};

// "resources/server" beside the executable; "IO" when the executable's folder is unknown.
Result<std::filesystem::path> server_bundle_dir(const std::optional<std::filesystem::path>& executable);

// 1 to 255 bytes of "/"-separated pieces, each non-empty, not "." or "..", of [A-Za-z0-9._-] only.
bool is_safe_relative_path(std::string_view path);

// The whole regular file, opened without following a final link and without waiting; a missing or longer
// file is "BUNDLE_INVALID", any other failure "IO".
Result<Bytes> read_bundle_file(const std::filesystem::path& path, std::size_t limit);

// The file below `base` at the safe relative path, when its SHA-256 is `digest` (64 lowercase hex digits).
Result<Bytes> read_verified_file(const std::filesystem::path& base, std::string_view relative_path,
                                 std::string_view digest);

// The migration's SQL as it stands (a byte-order mark included), when verified and valid UTF-8.
Result<std::string> load_migration_sql(const std::filesystem::path& bundle_dir,
                                       const BundleMigration& migration);

// The function file's verified bytes, read from the bundle's "functions" folder.
Result<Bytes> verify_function_file(const std::filesystem::path& bundle_dir, const BundleFunction& function);

// Checks the whole manifest, then every file; "BUNDLE_INVALID" or "IO" for the first failure, and no partial
// bundle. Blocking.
Result<ServerBundle> load_server_bundle(const std::filesystem::path& bundle_dir);

}  // namespace cva
