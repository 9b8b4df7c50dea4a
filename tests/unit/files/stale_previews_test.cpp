#include "files/stale_previews.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace cva {
namespace {

namespace fs = std::filesystem;

TEST(StalePreviews, DeletesOnlyRegularFilesWithThePreviewName) {
  test::TempDir dir;
  const auto cache = dir / "cache";
  fs::create_directory(cache);
  struct Case {
    const char* name;
    bool deleted;
  };
  constexpr Case kFiles[] = {
      {"preview-0123.bin", true},    {"preview-.bin", true}, {"Preview-1.bin", false},
      {"preview-1.bin.part", false}, {"preview.bin", false}, {"other.bin", false},
  };
  for (const auto& c : kFiles) test::write_text(cache / c.name, "x");
  fs::create_directory(cache / "preview-2.bin");
  test::write_text(dir / "outside.bin", "kept");
  fs::create_symlink(dir / "outside.bin", cache / "preview-3.bin");

  remove_stale_previews(cache);

  for (const auto& c : kFiles) EXPECT_EQ(fs::exists(cache / c.name), !c.deleted) << c.name;
  EXPECT_TRUE(fs::is_directory(cache / "preview-2.bin"));
  EXPECT_TRUE(fs::is_symlink(cache / "preview-3.bin"));
  EXPECT_EQ(test::read_text(dir / "outside.bin"), "kept");
}

TEST(StalePreviews, MissingFolderIsNoFailure) {
  test::TempDir dir;
  remove_stale_previews(dir / "no-such-cache");
  EXPECT_FALSE(fs::exists(dir / "no-such-cache"));
}

}  // namespace
}  // namespace cva
