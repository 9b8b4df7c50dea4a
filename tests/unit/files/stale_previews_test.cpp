/*
 * Fills a temporary cache folder with files, runs remove_stale_previews on it and looks at what is
 * left. The cleanup must delete regular files named "preview-" plus anything plus ".bin", pass
 * over everything else, and carry on when one file cannot be deleted or the folder is missing.
 */
#include "files/stale_previews.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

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
  // Nothing is needed between prefix and suffix, case matters, and ".bin" must be the very end of
  // the name.
  constexpr Case kFiles[] = {
      {"preview-0123.bin", true},    {"preview-.bin", true}, {"Preview-1.bin", false},
      {"preview-1.bin.part", false}, {"preview.bin", false}, {"other.bin", false},
  };
  for (const auto& c : kFiles) test::write_text(cache / c.name, "x");
  // A folder and a symbolic link whose names do match: both must stay, and so must the file the
  // link points to.
  fs::create_directory(cache / "preview-2.bin");
  test::write_text(dir / "outside.bin", "kept");
  fs::create_symlink(dir / "outside.bin", cache / "preview-3.bin");

  remove_stale_previews(cache);

  for (const auto& c : kFiles) EXPECT_EQ(fs::exists(cache / c.name), !c.deleted) << c.name;
  EXPECT_TRUE(fs::is_directory(cache / "preview-2.bin"));
  EXPECT_TRUE(fs::is_symlink(cache / "preview-3.bin"));
  EXPECT_EQ(test::read_text(dir / "outside.bin"), "kept");
}

// Sets or clears the file's immutable flag; false where the file system or the account cannot.
bool set_immutable(const fs::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // The other flags are read first and written back unchanged, as the second ioctl replaces the
  // whole set.
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

TEST(StalePreviews, AnEntryThatCannotBeRemovedStopsNothing) {
  test::TempDir dir;
  const auto cache = dir / "cache";
  fs::create_directory(cache);
  constexpr int kFiles = 40;
  for (int i = 0; i < kFiles; ++i) test::write_text(cache / ("preview-" + std::to_string(i) + ".bin"), "x");
  // Listing order is the file system's: with one stuck file among many, others come after it.
  const auto stuck = cache / "preview-20.bin";
  // Where the flag cannot be set, the file would simply be deleted and the test would prove
  // nothing, so it is skipped.
  if (!set_immutable(stuck, true)) GTEST_SKIP() << "no immutable files here";

  remove_stale_previews(cache);

  // Looked up before the flag is cleared, and the flag is cleared before the checks, because the
  // temporary folder cannot be deleted while it holds an immutable file.
  const bool kept = fs::exists(stuck);
  set_immutable(stuck, false);
  EXPECT_TRUE(kept);
  for (int i = 0; i < kFiles; ++i) {
    if (i == 20) continue;
    EXPECT_FALSE(fs::exists(cache / ("preview-" + std::to_string(i) + ".bin"))) << i;
  }
}

TEST(StalePreviews, MissingFolderIsNoFailure) {
  test::TempDir dir;
  // The cleanup must neither throw nor create the folder.
  remove_stale_previews(dir / "no-such-cache");
  EXPECT_FALSE(fs::exists(dir / "no-such-cache"));
}

}  // namespace
}  // namespace cva
