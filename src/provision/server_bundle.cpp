/*
 * Loads the server bundle from disk and refuses it as a whole unless its manifest and the files it
 * lists agree. load_server_bundle parses the manifest, copies it into plain structs by exact
 * shape, applies the content rules, and only then reads the listed files against the digests the
 * manifest gives. That order matters: paths and digests have passed their form checks before a
 * listed file is opened. A file changed after loading is caught when it is next read, because
 * later use goes through the same digest check.
 */
#include "provision/server_bundle.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "core/file_io.h"
#include "core/unicode_text.h"
#include "provision/server_version.h"

namespace cva {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_lower_or_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z');
}

// Uppercase digits are refused because read_verified_file compares the digest as text with
// lowercase output.
bool is_sha256_hex(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); });
}

// The file entry has no freedom of its own: version "00000000000007" with name "add_index" must
// give "migrations/00000000000007_add_index.sql".
bool is_valid_migration(const BundleMigration& m) {
  return m.version.size() == 14 && std::all_of(m.version.begin(), m.version.end(), is_digit) &&
         !m.name.empty() && m.name.size() <= 100 &&
         std::all_of(m.name.begin(), m.name.end(), [](char c) { return is_lower_or_digit(c) || c == '_'; }) &&
         m.file == "migrations/" + m.version + "_" + m.name + ".sql" && is_sha256_hex(m.sha256);
}

// The first character must be a letter or digit, so "-x" and "_x" are refused. The path follows
// from the name: "hello" needs "hello/index.js".
bool is_valid_function(const BundleFunction& f) {
  return !f.name.empty() && f.name.size() <= 64 && is_lower_or_digit(f.name.front()) &&
         std::all_of(f.name.begin(), f.name.end(),
                     [](char c) { return is_lower_or_digit(c) || c == '_' || c == '-'; }) &&
         f.path == f.name + "/index.js" && is_safe_relative_path(f.path) && is_sha256_hex(f.sha256);
}

using nlohmann::json;

// The text as JSON, refusing a name given twice in any object (the library would keep the last).
std::optional<json> parse_without_repeated_names(std::span<const std::uint8_t> text) {
  // One set of names for each object still open, the innermost last. The same name in two sibling
  // objects, such as "sha256" in two entries, is therefore no repeat.
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  json parsed = json::parse(
      text.begin(), text.end(),
      [&](int, json::parse_event_t event, json& value) {
        if (event == json::parse_event_t::object_start) open_objects.emplace_back();
        if (event == json::parse_event_t::object_end) open_objects.pop_back();
        // A key event arrives only inside an object, so a set is there to insert into; a failed
        // insert means the name was already seen in that object.
        if (event == json::parse_event_t::key && !open_objects.back().insert(value.get<std::string>()).second)
          repeated = true;
        return true;
      },
      false);
  // Exceptions are turned off in the parse call, so malformed text arrives here as a discarded
  // value instead of a throw.
  if (parsed.is_discarded() || repeated) return std::nullopt;
  return parsed;
}

// Equal size plus the presence of each distinct name rules out extra members as well as missing
// ones.
bool has_exactly(const json& object, std::initializer_list<std::string_view> names) {
  return object.is_object() && object.size() == names.size() &&
         std::all_of(names.begin(), names.end(), [&](std::string_view n) { return object.contains(n); });
}

// The lookup throws when the name is absent, so callers check the object with has_exactly first.
bool read_text(const json& object, std::string_view name, std::string& out) {
  const json& value = object.at(name);
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

// Checks shape and types only; whether the values are acceptable is left to manifest_rules_hold.
std::optional<BundleManifest> read_manifest(const json& root) {
  if (!has_exactly(root, {"format", "v", "serverVersion", "migrations", "functions"})) return std::nullopt;
  BundleManifest manifest;
  const json& v = root.at("v");
  // An unsigned JSON number excludes -2 and 2.0, and the type is tested before the value is
  // fetched.
  if (!read_text(root, "format", manifest.format) || !v.is_number_unsigned() ||
      v.get<std::uint64_t>() > 255 || !read_text(root, "serverVersion", manifest.server_version) ||
      !root.at("migrations").is_array() || !root.at("functions").is_array()) {
    return std::nullopt;
  }
  manifest.v = v.get<std::uint64_t>();
  for (const json& entry : root.at("migrations")) {
    // The entry is filled in place, so a refused one stays half filled; returning nothing drops
    // the whole manifest with it.
    BundleMigration& m = manifest.migrations.emplace_back();
    if (!has_exactly(entry, {"version", "name", "file", "sha256"}) ||
        !read_text(entry, "version", m.version) || !read_text(entry, "name", m.name) ||
        !read_text(entry, "file", m.file) || !read_text(entry, "sha256", m.sha256)) {
      return std::nullopt;
    }
  }
  for (const json& entry : root.at("functions")) {
    BundleFunction& f = manifest.functions.emplace_back();
    if (!has_exactly(entry, {"name", "path", "sha256"}) || !read_text(entry, "name", f.name) ||
        !read_text(entry, "path", f.path) || !read_text(entry, "sha256", f.sha256)) {
      return std::nullopt;
    }
  }
  return manifest;
}

// The two version checks work together: the first refuses any suffix, as in "1.2.3-rc", and the
// second limits each group to 5 digits, so "1.2.123456" passes the first and fails the second.
bool manifest_rules_hold(const BundleManifest& manifest) {
  // The server's own version rule is checked here too, so a bundle it would refuse after the migrations ran
  // is refused before anything is applied.
  if (manifest.format != kBundleFormat || manifest.v != kBundleFormatVersion ||
      !is_dotted_triple(manifest.server_version, 9) || !is_valid_server_version(manifest.server_version)) {
    return false;
  }
  const auto& migrations = manifest.migrations;
  if (migrations.empty() || !std::all_of(migrations.begin(), migrations.end(), is_valid_migration))
    return false;
  // Versions are all 14 digits by now, so text order equals numeric order. The strict comparison
  // also refuses a version listed twice, and apply_migrations relies on this order.
  for (std::size_t i = 1; i < migrations.size(); ++i) {
    if (!(migrations[i - 1].version < migrations[i].version)) return false;
  }
  const auto& functions = manifest.functions;
  if (functions.empty() || !std::all_of(functions.begin(), functions.end(), is_valid_function)) return false;
  // The set holds views into the manifest's own strings, which outlive it.
  std::set<std::string_view> names;
  return std::all_of(functions.begin(), functions.end(),
                     [&](const BundleFunction& f) { return names.insert(f.name).second; });
}

}  // namespace

Result<std::filesystem::path> server_bundle_dir(const std::optional<std::filesystem::path>& executable) {
  if (!executable || !executable->has_parent_path()) return AppError::io();
  return executable->parent_path() / "resources" / "server";
}

bool is_safe_relative_path(std::string_view path) {
  if (path.empty() || path.size() > 255) return false;
  std::size_t start = 0;
  // For "a/b" the pieces are [0,1) and [2,3), and the second ends at the size, so the answer is
  // true. For "a/" the second piece starts at 2, is empty and fails, as does a leading "/".
  while (true) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view piece = path.substr(start, end - start);
    if (piece.empty() || piece == "." || piece == ".." ||
        !std::all_of(piece.begin(), piece.end(), [](char c) {
          return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' ||
                 c == '-';
        })) {
      return false;
    }
    if (end == path.size()) return true;
    start = end + 1;
  }
}

Result<Bytes> read_bundle_file(const std::filesystem::path& path, std::size_t limit) {
  auto read = read_file_limited(path, limit);
  if (!read) {
    // An oversized file is a fault of the bundle, while other read errors say nothing about its
    // contents and stay "IO".
    return read.error() == std::error_code(FileError::file_too_large)
               ? AppError(AppError::Kind::BundleInvalid)
               : AppError::io();
  }
  // The read succeeded but holds no value, which is how a missing file is reported.
  if (!*read) return AppError(AppError::Kind::BundleInvalid);
  return std::move(**read);
}

Result<Bytes> read_verified_file(const std::filesystem::path& base, std::string_view relative_path,
                                 std::string_view digest) {
  // Both checks come before any disk access, so a path with ".." is never joined to the base.
  if (!is_sha256_hex(digest) || !is_safe_relative_path(relative_path))
    return AppError(AppError::Kind::BundleInvalid);
  std::filesystem::path path = base;
  // Joins piece by piece so the path uses the platform's own separator. For "a/b.js", 6 characters
  // long, start takes 0, 2 and then 7, which ends the loop.
  for (std::size_t start = 0; start <= relative_path.size();) {
    const std::size_t end = std::min(relative_path.find('/', start), relative_path.size());
    path /= std::string(relative_path.substr(start, end - start));
    start = end + 1;
  }
  auto bytes = read_bundle_file(path, kMaxBundleFileBytes);
  if (!bytes) return bytes.error();
  // The hash is taken over the same bytes that are returned, so the file is not opened a second
  // time between check and use.
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> sum{};
  SHA256(bytes->data(), bytes->size(), sum.data());
  if (hex_lower(sum) != digest) return AppError(AppError::Kind::BundleInvalid);
  return bytes;
}

Result<std::string> load_migration_sql(const std::filesystem::path& bundle_dir,
                                       const BundleMigration& migration) {
  auto bytes = read_verified_file(bundle_dir, migration.file, migration.sha256);
  if (!bytes) return bytes.error();
  std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text)) return AppError(AppError::Kind::BundleInvalid);
  return text;
}

Result<Bytes> verify_function_file(const std::filesystem::path& bundle_dir, const BundleFunction& function) {
  // Repeated here because callers may pass an entry that did not come through load_server_bundle.
  if (!is_valid_function(function)) return AppError(AppError::Kind::BundleInvalid);
  // Function paths are relative to "functions", whereas a migration's file entry already includes
  // its "migrations/" folder.
  return read_verified_file(bundle_dir / "functions", function.path, function.sha256);
}

Result<ServerBundle> load_server_bundle(const std::filesystem::path& bundle_dir) {
  auto text = read_bundle_file(bundle_dir / "manifest.json", kMaxManifestBytes);
  if (!text) return text.error();
  const auto parsed = parse_without_repeated_names(*text);
  auto manifest = parsed ? read_manifest(*parsed) : std::nullopt;
  if (!manifest || !manifest_rules_hold(*manifest)) return AppError(AppError::Kind::BundleInvalid);
  // The contents are read just for the check and dropped; the first failing file decides the
  // error.
  for (const BundleMigration& migration : manifest->migrations) {
    if (auto sql = load_migration_sql(bundle_dir, migration); !sql) return sql.error();
  }
  for (const BundleFunction& function : manifest->functions) {
    if (auto bytes = verify_function_file(bundle_dir, function); !bytes) return bytes.error();
  }
  return ServerBundle{bundle_dir, std::move(*manifest)};
}

}  // namespace cva
