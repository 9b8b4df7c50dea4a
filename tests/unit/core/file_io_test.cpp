/*
 * Checks writing, reading and removing against the real file system, inside a temporary folder
 * where a test needs one. The two helpers count folder entries and read permission bits, so that
 * the tests notice leftover files and wrong modes as well as wrong contents. Folders, links and a
 * FIFO are put where a file is expected, to tell those failures from a missing file.
 */
#include "core/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "support/test_support.h"

namespace cva {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

// A default-made iterator is the end of the listing. Names with a leading dot are counted, so a
// forgotten temporary file shows up.
std::size_t entries_in(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// The mask drops the file type bits and leaves the permissions.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(TempSiblingPath, IsHiddenRandomAndBesideTheTarget) {
  const std::filesystem::path target = "/data/record.json";
  const auto a = temp_sibling_path(target);
  EXPECT_EQ(a.parent_path(), "/data");
  // The temporary name keeps to the target's own folder, so the later rename stays within one file
  // system, where it can replace the target in one step.
  EXPECT_TRUE(std::regex_match(a.filename().string(), std::regex(R"(\.record\.json\.[0-9a-f]{16}\.tmp)")));
  EXPECT_NE(a, temp_sibling_path(target));
}

TEST(WriteFileAtomically, CreatesMissingFoldersPrivatelyAndReplacesContent) {
  TempDir dir;
  const auto target = dir / "a/b/state.bin";
  ASSERT_TRUE(write_file_atomically(target, as_bytes("first")));
  ASSERT_TRUE(write_file_atomically(target, as_bytes("second")));
  EXPECT_EQ(read_text(target), "second");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(mode_of(dir / "a"), 0700u);
  EXPECT_EQ(mode_of(dir / "a/b"), 0700u);
  // Two writes and one entry: neither left its temporary file behind.
  EXPECT_EQ(entries_in(dir / "a/b"), 1u);
}

TEST(WriteFileAtomically, AFailedRenameKeepsTheOldTargetAndLeavesNoTemporary) {
  TempDir dir;
  const auto target = dir / "state.bin";
  // A file cannot be renamed over a folder, so the write fails at the target itself and not for
  // want of a parent folder.
  std::filesystem::create_directory(target);  // a non-empty folder where the file should go
  write_text(target / "inside", "old");
  auto result = write_file_atomically(target, as_bytes("new"));
  ASSERT_FALSE(result);
  EXPECT_EQ(read_text(target / "inside"), "old");
  // The one entry is the folder state.bin.
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(WriteFileAtomically, FailsWhenAFolderOnTheWayIsAFile) {
  TempDir dir;
  write_text(dir / "blocker", "x");
  EXPECT_FALSE(write_file_atomically(dir / "blocker/state.bin", as_bytes("new")));
  EXPECT_EQ(read_text(dir / "blocker"), "x");
}

TEST(WriteFileAtomically, RefusesATargetWithoutParent) {
  // A bare file name has an empty parent path; it is refused, not written to the current folder.
  auto result = write_file_atomically("state.bin", as_bytes("x"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), FileError::path_has_no_parent);
  EXPECT_EQ(result.error().message(), "path has no parent");
}

TEST(WriteNewFileSynced, NeverOverwrites) {
  TempDir dir;
  write_text(dir / "f", "old");
  EXPECT_FALSE(write_new_file_synced(dir / "f", as_bytes("new")));
  EXPECT_EQ(read_text(dir / "f"), "old");
}

TEST(ReadFileLimited, TellsMissingTooLargeAndFailureApart) {
  TempDir dir;
  write_text(dir / "ten", "0123456789");
  write_text(dir / "eleven", "0123456789A");
  write_text(dir / "empty", "");

  // The outer result tells whether reading worked, the inner optional whether there was a file.
  // The limit is inclusive: ten bytes pass a limit of 10 and eleven fail.
  auto ten = read_file_limited(dir / "ten", 10);
  ASSERT_TRUE(ten);
  ASSERT_TRUE(ten->has_value());
  EXPECT_EQ(std::string((*ten)->begin(), (*ten)->end()), "0123456789");

  auto eleven = read_file_limited(dir / "eleven", 10);
  ASSERT_FALSE(eleven);
  EXPECT_EQ(eleven.error().message(), "file too large");

  auto missing = read_file_limited(dir / "missing", 10);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());

  // An empty file fits a limit of 0 and comes back as an empty value, unlike the missing file
  // above.
  auto empty = read_file_limited(dir / "empty", 0);
  ASSERT_TRUE(empty);
  ASSERT_TRUE(empty->has_value());
  EXPECT_TRUE((*empty)->empty());

  EXPECT_FALSE(read_file_limited(dir.path(), 10));
  // Neither a FIFO (whose open would wait for a writer) nor a link is read.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(read_file_limited(dir / "fifo", 10).error().message(), "not a regular file");
  // The link points to a file that fits the limit, so it is the link itself that is refused.
  std::filesystem::create_symlink(dir / "ten", dir / "link");
  EXPECT_FALSE(read_file_limited(dir / "link", 10));
}

TEST(ReadFileLimited, ReadsFilesLargerThanItsFirstBuffer) {
  TempDir dir;
  const std::string big(100'000, 'z');
  write_text(dir / "big", big);
  // The limit equals the file's size exactly, and one byte less makes the same file too large.
  auto read = read_file_limited(dir / "big", big.size());
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)->size(), big.size());
  EXPECT_FALSE(read_file_limited(dir / "big", big.size() - 1));
}

TEST(RemoveFileIfExists, MissingCountsAsSuccessOtherFailuresDoNot) {
  TempDir dir;
  write_text(dir / "f", "x");
  EXPECT_TRUE(remove_file_if_exists(dir / "f"));
  EXPECT_FALSE(std::filesystem::exists(dir / "f"));
  EXPECT_TRUE(remove_file_if_exists(dir / "f"));
  // The folder is empty, so a call that also removes empty folders would wrongly succeed here.
  std::filesystem::create_directory(dir / "d");
  EXPECT_FALSE(remove_file_if_exists(dir / "d"));
}

}  // namespace
}  // namespace cva
