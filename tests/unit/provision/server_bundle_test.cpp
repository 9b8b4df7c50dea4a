/*
 * Checks what the server bundle loader accepts and refuses. A fixture writes a small valid bundle
 * into a temporary folder and keeps its manifest in memory, a case damages files or manifest, and
 * only then is the manifest written and the folder loaded. Most damages break a single rule and
 * leave the digests right, so that no other check can explain the refusal. Further tests reach the
 * limits exactly, try version texts and relative paths, and load the shipped bundle itself.
 */
#include "provision/server_bundle.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <array>
#include <functional>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace cva {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

// Gives lower-case hex, the only spelling the loader takes; the case with an upper-case digest
// depends on that.
std::string sha256_hex(const std::string& bytes) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> sum{};
  SHA256(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), sum.data());
  return hex_lower(sum);
}

// A bundle of two migrations and one function, written whole, with a manifest that a case may damage first.
class BundleFixture {
 public:
  // Writes the folders and content files at once but keeps the manifest in memory, so that a case
  // can still edit it before write_manifest().
  BundleFixture() {
    fs::create_directories(dir() / "migrations");
    fs::create_directories(dir() / "functions" / "setup-company");
    manifest_ = {{"format", "corvaneai-server-bundle"},
                 {"v", 2},
                 {"serverVersion", "1.2.3"},
                 {"migrations",
                  {migration("20260101000000", "first", "create table a ();"),
                   migration("20260102000000", "second", "create table b ();")}},
                 {"functions", {function("setup-company", "export default 1;")}}};
  }

  const fs::path& dir() const { return temp_.path(); }
  ordered_json& manifest() { return manifest_; }
  // A case may put raw text in the manifest's place, or no manifest at all.
  void replace_manifest_text(std::optional<std::string> text) {
    raw_manifest_ = std::move(text);
    raw_ = true;
  }
  // Call this last, as later edits to the manifest do not reach the disk. Raw text wins over the
  // edited manifest, and a raw manifest without text writes no file.
  void write_manifest() const {
    if (!raw_)
      test::write_text(dir() / "manifest.json", manifest_.dump(2));
    else if (raw_manifest_)
      test::write_text(dir() / "manifest.json", *raw_manifest_);
  }

  // Writes the file and returns the matching entry. A case that stores the entry gets a consistent
  // bundle with other content; one that ignores it changes only the file, so the old digest no
  // longer fits.
  ordered_json migration(const std::string& version, const std::string& name, const std::string& sql) const {
    const std::string file = "migrations/" + version + "_" + name + ".sql";
    test::write_text(dir() / file, sql);
    return {{"version", version}, {"name", name}, {"file", file}, {"sha256", sha256_hex(sql)}};
  }
  // Works like migration(), and makes the function's folder first because a case may pass a new
  // name.
  ordered_json function(const std::string& name, const std::string& code) const {
    fs::create_directories(dir() / "functions" / name);
    test::write_text(dir() / "functions" / name / "index.js", code);
    return {{"name", name}, {"path", name + "/index.js"}, {"sha256", sha256_hex(code)}};
  }

 private:
  test::TempDir temp_;
  ordered_json manifest_;
  // Kept apart from the text so that "no raw text was set" and "there shall be no manifest" stay
  // two different states.
  bool raw_ = false;
  std::optional<std::string> raw_manifest_;
};

using Damage = std::function<void(BundleFixture&)>;

// A case without an expected error of its own stands for an invalid bundle. Only the two special
// files at the end of the table, a link and a FIFO, expect an I/O error.
struct DamagedBundle {
  const char* name;
  Damage damage;
  AppError expected = AppError(AppError::Kind::BundleInvalid);
};

// The value keeps its JSON type, which is what the cases for "v" are about: 2.0 is stored as a
// fraction and "2" as a string, and both are refused where the integer 2 passes.
void set_field(ordered_json& j, const char* key, ordered_json value) {
  j[key] = std::move(value);
}

const DamagedBundle kDamagedBundles[] = {
    {"digest of another text",
     [](BundleFixture& b) { b.migration("20260101000000", "first", "drop table a;"); }},
    {"one bit flipped in a function",
     [](BundleFixture& b) {
       // '1' is 0x31 and '3' is 0x33, so the file differs from its digest's source in a single bit
       // and has the same length.
       test::write_text(b.dir() / "functions/setup-company/index.js", "export default 3;");
     }},
    {"missing migration file",
     [](BundleFixture& b) { fs::remove(b.dir() / "migrations/20260102000000_second.sql"); }},
    {"missing function file",
     [](BundleFixture& b) { fs::remove(b.dir() / "functions/setup-company/index.js"); }},
    {"missing manifest", [](BundleFixture& b) { b.replace_manifest_text(std::nullopt); }},
    {"upper-case digest",
     [](BundleFixture& b) {
       // Digits stay as they are and a to f become capitals, so the digest still names the right
       // bytes and only its spelling is wrong.
       auto& d = b.manifest()["migrations"][0]["sha256"];
       std::string text = d;
       for (char& c : text) c = static_cast<char>(std::toupper(c));
       d = text;
     }},
    {"function path leaving the bundle",
     [](BundleFixture& b) {
       // The digest has the right form, 64 hex digits, so it gives no reason of its own to refuse
       // the entry before any file is read.
       b.manifest()["functions"][0] = {
           {"name", "x"}, {"path", "../x/index.js"}, {"sha256", std::string(64, 'a')}};
     }},
    {"function path not name + /index.js",
     [](BundleFixture& b) { b.manifest()["functions"][0]["path"] = "setup-company/main.js"; }},
    {"migration file in another folder",
     [](BundleFixture& b) { b.manifest()["migrations"][0]["file"] = "other/20260101000000_first.sql"; }},
    {"migration file with another extension",
     [](BundleFixture& b) { b.manifest()["migrations"][0]["file"] = "migrations/20260101000000_first.sq"; }},
    {"migration version of 13 digits",
     [](BundleFixture& b) { b.manifest()["migrations"][0] = b.migration("2026010100000", "first", "x"); }},
    {"migration versions repeated",
     [](BundleFixture& b) { b.manifest()["migrations"][1] = b.migration("20260101000000", "second", "x"); }},
    {"migration versions descending",
     [](BundleFixture& b) { b.manifest()["migrations"][1] = b.migration("20251231000000", "second", "x"); }},
    {"function name beginning with a hyphen",
     [](BundleFixture& b) { b.manifest()["functions"][0] = b.function("-setup", "x"); }},
    {"function name with an upper-case letter",
     [](BundleFixture& b) { b.manifest()["functions"][0] = b.function("Setup", "x"); }},
    {"function name of 65 characters",
     [](BundleFixture& b) { b.manifest()["functions"][0] = b.function(std::string(65, 'a'), "x"); }},
    {"two functions named alike",
     [](BundleFixture& b) { b.manifest()["functions"].push_back(b.manifest()["functions"][0]); }},
    {"empty migrations", [](BundleFixture& b) { b.manifest()["migrations"] = ordered_json::array(); }},
    {"empty functions", [](BundleFixture& b) { b.manifest()["functions"] = ordered_json::array(); }},
    {"v of 1", [](BundleFixture& b) { set_field(b.manifest(), "v", 1); }},
    {"v of 3", [](BundleFixture& b) { set_field(b.manifest(), "v", 3); }},
    {"v as a fraction", [](BundleFixture& b) { set_field(b.manifest(), "v", 2.0); }},
    {"v as a string", [](BundleFixture& b) { set_field(b.manifest(), "v", "2"); }},
    {"another format", [](BundleFixture& b) { set_field(b.manifest(), "format", "corvaneai-bundle"); }},
    {"extra key at the top", [](BundleFixture& b) { set_field(b.manifest(), "extra", 1); }},
    {"extra key in a migration", [](BundleFixture& b) { b.manifest()["migrations"][0]["extra"] = 1; }},
    {"extra key in a function", [](BundleFixture& b) { b.manifest()["functions"][0]["extra"] = 1; }},
    {"missing key", [](BundleFixture& b) { b.manifest()["functions"][0].erase("sha256"); }},
    {"key given twice",
     [](BundleFixture& b) {
       std::string text = b.manifest().dump();
       // Position 1 is just behind the opening brace. Both "format" keys carry the same valid
       // value, so only the repetition can be the reason for the refusal.
       text.insert(1, "\"format\":\"corvaneai-server-bundle\",");
       b.replace_manifest_text(text);
     }},
    {"text after the object", [](BundleFixture& b) { b.replace_manifest_text(b.manifest().dump() + " x"); }},
    {"migration of invalid UTF-8 with a matching digest",
     [](BundleFixture& b) {
       // The byte 0xff cannot occur in UTF-8. The digest is taken over the same bytes and matches,
       // so the text itself has to be checked as well.
       b.manifest()["migrations"][0] = b.migration("20260101000000", "first", "select '\xff';");
     }},
    {"migration file longer than 16 MiB",
     [](BundleFixture& b) {
       // One byte over the limit, with a matching digest, so the size alone is wrong.
       b.manifest()["migrations"][0] =
           b.migration("20260101000000", "first", std::string(kMaxBundleFileBytes + 1, ' '));
     }},
    {"manifest one byte over 1 MiB",
     [](BundleFixture& b) {
       std::string text = b.manifest().dump();
       // Blanks after the object are valid JSON, so only the length is at fault. A dump of 700
       // bytes gets 1,048,577 - 700 = 1,047,877 blanks.
       text.append(kMaxManifestBytes + 1 - text.size(), ' ');
       b.replace_manifest_text(text);
     }},
    {"migration file that is a link",
     [](BundleFixture& b) {
       // The link leads to the original bytes, still inside the bundle and with the right digest,
       // so the file is refused purely for being a link.
       const fs::path file = b.dir() / "migrations/20260101000000_first.sql";
       fs::rename(file, b.dir() / "real.sql");
       fs::create_symlink(b.dir() / "real.sql", file);
     },
     AppError::io()},
    {"function file that is a FIFO",
     [](BundleFixture& b) {
       // Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody
       // does here, so a loader that opened it in that way would hang the test instead of failing
       // it.
       const fs::path file = b.dir() / "functions/setup-company/index.js";
       fs::remove(file);
       ::mkfifo(file.c_str(), 0600);
     },
     AppError::io()},
};

TEST(ServerBundle, RefusesEachDamagedBundleWhole) {
  for (const DamagedBundle& c : kDamagedBundles) {
    SCOPED_TRACE(c.name);
    BundleFixture bundle;
    // The damage has to come before the manifest is written, or the changes to it would not be
    // loaded. Each case starts from a fixture of its own.
    c.damage(bundle);
    bundle.write_manifest();
    const auto loaded = load_server_bundle(bundle.dir());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), c.expected);
  }
}

TEST(ServerBundle, LoadsAWholeBundleWithItsLimitsReachedExactly) {
  BundleFixture bundle;
  // Writes the second migration again at exactly the largest size allowed; one byte more is a case
  // in the damage table.
  bundle.manifest()["migrations"][1] =
      bundle.migration("20260102000000", "second", std::string(kMaxBundleFileBytes, ' '));
  // 64 characters is the longest name that passes, against the 65 refused above.
  bundle.manifest()["functions"].push_back(bundle.function(std::string(64, 'f'), "y"));
  std::string text = bundle.manifest().dump();
  // The text is taken after both edits and then filled up, so the file is exactly as long as the
  // limit; line breaks after the object are as valid as blanks.
  text.append(kMaxManifestBytes - text.size(), '\n');
  bundle.replace_manifest_text(text);
  bundle.write_manifest();

  const auto loaded = load_server_bundle(bundle.dir());
  ASSERT_TRUE(loaded) << app_error_code(loaded.error());
  EXPECT_EQ(loaded->dir, bundle.dir());
  EXPECT_EQ(loaded->manifest.server_version, "1.2.3");
  ASSERT_EQ(loaded->manifest.migrations.size(), 2u);
  EXPECT_EQ(loaded->manifest.migrations[0].name, "first");
  ASSERT_EQ(loaded->manifest.functions.size(), 2u);
  // Function paths are relative to the bundle's functions folder, while a migration's file
  // includes "migrations/".
  EXPECT_EQ(loaded->manifest.functions[0].path, "setup-company/index.js");

  // A file changed after loading is refused at use.
  test::write_text(bundle.dir() / "migrations/20260101000000_first.sql", "drop table a;");
  // The digest from the loaded manifest is checked again when the SQL is read, so a good load does
  // not vouch for what the file holds later.
  EXPECT_EQ(load_migration_sql(bundle.dir(), loaded->manifest.migrations[0]).error(),
            AppError(AppError::Kind::BundleInvalid));
}

TEST(ServerBundle, ServerVersionMustMeetBothRules) {
  struct Case {
    const char* version;
    bool accepted;
  };
  // Nine-digit groups pass the manifest's own form but not the version the server records.
  constexpr Case kCases[] = {{"1.2.3", true},          {"0.0.0", true},           {"00001.2.3", true},
                             {"123456789.0.1", false}, {"123456.0.0", false},     {"1.2", false},
                             {"1.2.3.4", false},       {"1.2.3-beta", false},     {"1..3", false},
                             {"1.2.3.", false},        {"1234567890.0.0", false}, {"+1.2.3", false}};
  // Leading zeros do no harm, as 00001.2.3 loads, but 123456.0.0 does not. A sign, a suffix, an
  // empty group and any number of groups other than three are refused too.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    BundleFixture bundle;
    bundle.manifest()["serverVersion"] = c.version;
    bundle.write_manifest();
    EXPECT_EQ(static_cast<bool>(load_server_bundle(bundle.dir())), c.accepted);
  }
}

TEST(ServerBundle, SafeRelativePaths) {
  // "..a/b" passes because only a segment that is exactly ".." leads upwards; a name may begin
  // with dots.
  for (const char* path : {"a", "setup-company/index.js", "a/b.c/d_e-f", "..a/b"})
    EXPECT_TRUE(is_safe_relative_path(path)) << path;
  // Besides absolute paths, empty segments and dot segments, this refuses the backslash, the
  // colon, the blank and letters outside ASCII.
  for (const char* path :
       {"", "/a", "a/", "a//b", "./a", "a/../b", "..", "a\\b", "a:b", "a b", "caf\xc3\xa9"}) {
    EXPECT_FALSE(is_safe_relative_path(path)) << path;
  }
  // The longest path allowed has 255 characters.
  EXPECT_TRUE(is_safe_relative_path(std::string(255, 'a')));
  EXPECT_FALSE(is_safe_relative_path(std::string(256, 'a')));
}

// Loading checks the digests, so a shipped file that was edited without its manifest entry makes
// this test fail.
TEST(ServerBundle, TheShippedBundleLoadsAndHoldsTheSetupFunction) {
  const auto loaded = load_server_bundle(fs::path(CVA_RESOURCES_DIR) / "server");
  ASSERT_TRUE(loaded) << app_error_code(loaded.error());
  const auto& functions = loaded->manifest.functions;
  EXPECT_TRUE(std::any_of(functions.begin(), functions.end(),
                          [](const BundleFunction& f) { return f.name == "setup-company"; }));
}

TEST(ServerBundle, FolderBesideTheExecutable) {
  // The folder is worked out from the executable's parent folder: /opt/app/corvane-ai gives
  // /opt/app/resources/server. Without a known executable path there is nothing to start from, and
  // the result is an I/O error.
  EXPECT_EQ(*server_bundle_dir(fs::path("/opt/app/corvane-ai")), fs::path("/opt/app/resources/server"));
  EXPECT_EQ(server_bundle_dir(std::nullopt).error(), AppError::io());
}

}  // namespace
}  // namespace cva
