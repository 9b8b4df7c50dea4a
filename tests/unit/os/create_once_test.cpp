/*
 * Checks that creating a file only when it is missing keeps the first content, whether the content
 * is written directly or a finished file is linked or renamed into place. A table puts the three
 * ways behind one call signature, so the same two attempts run against each.
 */
#include "os/create_once.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "support/test_support.h"

namespace cva {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

using Place = std::function<IoResult<CreateOnce>(const fs::path& target, const std::string& content)>;

TEST(CreateOnce, EveryWayCreatesAMissingFileAndLeavesAnExistingOne) {
  struct Case {
    std::string_view name;
    Place place;
  };
  // Writes the content to a finished file first, beside the target because neither a hard link nor
  // a rename can cross file systems. The content is part of its name, so the attempts use
  // finished-first and finished-second.
  const auto from_finished = [](auto place) {
    return [place](const fs::path& target, const std::string& content) {
      const fs::path finished = target.parent_path() / ("finished-" + content);
      write_text(finished, content);
      return place(finished, target);
    };
  };
  const Case cases[] = {
      {"create_file_once",
       [](const fs::path& target, const std::string& content) {
         return create_file_once(target, as_bytes(content), 0640);
       }},
      {"link", from_finished(place_by_link)},
      {"rename", from_finished(place_by_rename)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir / "key";
    auto first = c.place(target, "first");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, CreateOnce::created);
    // The content differs from the first attempt, so the final read shows which one stayed.
    auto second = c.place(target, "second");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, CreateOnce::already_exists);
    EXPECT_EQ(read_text(target), "first");
  }
}

TEST(CreateOnce, GivesTheModeAndLeavesNoTemporaryFile) {
  TempDir dir;
  ASSERT_TRUE(create_file_once(dir / "key", as_bytes("sealed"), 0644));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "key").c_str(), &st), 0);
  // The mask drops the file type but keeps the set-ID and sticky bits in the comparison.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(CreateOnce, AMissingFolderFailsAndLeavesNothing) {
  TempDir dir;
  EXPECT_FALSE(create_file_once(dir / "missing" / "key", as_bytes("sealed"), 0600));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace cva
