/*
 * Checks that leftovers of interrupted atomic writes are removed while lookalikes stay. The first
 * test gives remove_stale_temporaries hand-made names in one folder. The second runs
 * remove_leftover_temporaries on a fake environment with names from temp_sibling_path, so the
 * cleanup must recognise the names that function really makes.
 */
#include "startup/stale_temporaries.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/file_io.h"
#include "os/key_store.h"
#include "protect/hidden.h"
#include "startup/window_state_file.h"
#include "support/test_support.h"

namespace cva {
namespace {

namespace fs = std::filesystem;

TEST(StaleTemporaries, OnlyTheAtomicWritesSiblingsOfTheNamedFilesGo) {
  test::TempDir dir;
  const std::vector<std::string> names = {"state.bin"};
  struct Case {
    const char* name;
    bool deleted;
  };
  // A match needs the leading dot, the listed name, exactly 16 lower-case hex digits and ".tmp" at
  // the very end; two rows fail only by having 15 or 17 digits.
  constexpr Case kFiles[] = {
      {".state.bin.0123456789abcdef.tmp", true},
      {".state.bin.0123456789ABCDEF.tmp", false},  // the write never makes capitals
      {".state.bin.0123456789abcde.tmp", false},
      {".state.bin.0123456789abcdef0.tmp", false},
      {".state.bin.0123456789abcdef.tmp.x", false},
      {"state.bin.0123456789abcdef.tmp", false},
      {".other.bin.0123456789abcdef.tmp", false},  // a file that is not named: a user's document, say
      {"state.bin", false},
  };
  for (const auto& c : kFiles) test::write_text(dir / c.name, "x");
  // The folder here and the link below have matching names but are not regular files, so both must
  // stay, and so must the link's target.
  fs::create_directory(dir / ".state.bin.1111111111111111.tmp");
  test::write_text(dir / "outside", "kept");
  fs::create_symlink(dir / "outside", dir / ".state.bin.2222222222222222.tmp");

  remove_stale_temporaries(dir.path(), names);

  for (const auto& c : kFiles) EXPECT_EQ(fs::exists(dir / c.name), !c.deleted) << c.name;
  EXPECT_TRUE(fs::is_directory(dir / ".state.bin.1111111111111111.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir / ".state.bin.2222222222222222.tmp"));
  EXPECT_EQ(test::read_text(dir / "outside"), "kept");
}

TEST(StaleTemporaries, AtStartTheLeftoversOfEveryStateFileGo) {
  test::TempDir dir;
  const EnvLookup env = test::fake_environment(
      {{"XDG_DATA_HOME", (dir / "data").string()}, {"XDG_CONFIG_HOME", (dir / "config").string()}});
  const fs::path user = dir / "data" / kProductFolderName;
  const auto record = connection_record_path(env);
  const auto window_state = window_state_path(env);
  ASSERT_TRUE(record && window_state);
  const std::vector<fs::path> state_files = {
      user / device_key_file_name().view(),    *record,
      user / session_store_file_name().view(), user / provision_state_file_name().view(),
      user / kProtectionKeyFileName,           *window_state};
  std::vector<fs::path> leftovers;
  for (const auto& file : state_files) {
    fs::create_directories(file.parent_path());
    // Each state file stands beside its leftover, so the later checks show that only the sibling
    // goes.
    test::write_text(file, "state");
    leftovers.push_back(temp_sibling_path(file));
    test::write_text(leftovers.back(), "half written");
  }
  // Same folder and same pattern, but report.docx is no state file, so its leftover must stay.
  const fs::path document_leftover = temp_sibling_path(user / "report.docx");
  test::write_text(document_leftover, "not ours to judge");

  remove_leftover_temporaries(env);

  for (const auto& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
  for (const auto& file : state_files) EXPECT_EQ(test::read_text(file), "state") << file;
  EXPECT_TRUE(fs::exists(document_leftover));
}

}  // namespace
}  // namespace cva
