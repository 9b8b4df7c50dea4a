/*
 * Checks that a file is read only when nobody but root could have written it, judged by owner,
 * mode, access list and file type, and by the folder around it. The fixture needs root to build a
 * good folder and file, and each case then spoils one thing. Three results are kept apart: the
 * content, an empty optional for a refused or missing file, and an error for one that is too long.
 */
#include "os/file_ownership.h"

#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "support/test_support.h"

namespace cva {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// A root-owned folder holding a root-owned file that only root may write; each case spoils one thing.
class RootControlledFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the files";
    make_trusted_file();
  }

  // Starts from nothing so it can also run between cases: a spoiled owner, access list, link or
  // FIFO goes away with the old folder. The chmod fixes the file's mode, which the umask would
  // otherwise shape.
  void make_trusted_file() {
    fs::remove_all(folder());
    ASSERT_EQ(::mkdir(folder().c_str(), 0755), 0);
    test::write_text(file(), "CVAC1-code");
    ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
  }

  fs::path folder() const { return temp_ / "machine"; }
  fs::path file() const { return folder() / "code.txt"; }

  IoResult<std::optional<SecretBytes>> read(std::size_t limit = 64) {
    return read_root_controlled_file(folder(), "code.txt", limit);
  }

  test::TempDir temp_;
};

void set_access_list(const fs::path& path, const char* text) {
  acl_t acl = acl_from_text(text);
  ASSERT_NE(acl, nullptr) << text;
  ASSERT_EQ(acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl), 0) << text;
  acl_free(acl);
}

TEST_F(RootControlledFile, ReadsAFileOnlyRootCanHaveWritten) {
  auto read_back = read();
  ASSERT_TRUE(read_back);
  ASSERT_TRUE(*read_back);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>((**read_back).data()), (**read_back).size()),
            "CVAC1-code");

  // Named entries that may only read change nothing.
  set_access_list(file(), "u::rw,u:65534:r,g::r,g:65534:r,m::r,o::r");
  auto with_readers = read();
  ASSERT_TRUE(with_readers);
  EXPECT_TRUE(*with_readers);
}

TEST_F(RootControlledFile, RefusesWhatAnotherAccountCouldHaveWritten) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& file)> spoil;
  };
  // In the cases with a named user or group the mask cuts rw down to r, or rwx to rx, so the entry
  // grants no writing at that moment; it must be refused all the same.
  const Case cases[] = {
      {"file owned by another user",
       [](auto&, auto& file) { ASSERT_EQ(::chown(file.c_str(), kNobody, 0), 0); }},
      {"file writable by its group", [](auto&, auto& file) { ASSERT_EQ(::chmod(file.c_str(), 0664), 0); }},
      {"file writable by others", [](auto&, auto& file) { ASSERT_EQ(::chmod(file.c_str(), 0646), 0); }},
      // The mask leaves the mode bits at 0644, so only the access list itself tells.
      {"file writable by a named user",
       [](auto&, auto& file) { set_access_list(file, "u::rw,u:65534:rw,g::r,m::r,o::r"); }},
      {"file writable by a named group",
       [](auto&, auto& file) { set_access_list(file, "u::rw,g::r,g:65534:rw,m::r,o::r"); }},
      {"folder owned by another user",
       [](auto& folder, auto&) { ASSERT_EQ(::chown(folder.c_str(), kNobody, 0), 0); }},
      {"folder writable by its group",
       [](auto& folder, auto&) { ASSERT_EQ(::chmod(folder.c_str(), 0775), 0); }},
      {"folder writable by a named user",
       [](auto& folder, auto&) { set_access_list(folder, "u::rwx,u:65534:rwx,g::rx,m::rx,o::rx"); }},
      {"symbolic link to a trusted file",
       [](auto& folder, auto& file) {
         // The link leads to the good file in the same good folder, so the link is the only thing
         // to object to.
         fs::rename(file, folder / "target.txt");
         fs::create_symlink(folder / "target.txt", file);
       }},
      {"FIFO",
       [](auto&, auto& file) {
         fs::remove(file);
         // Nobody writes to this FIFO, so an ordinary blocking open would hang here instead of
         // returning.
         ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
       }},
      {"folder in place of the file",
       [](auto&, auto& file) {
         fs::remove(file);
         fs::create_directory(file);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, so the damage of the previous case has to be undone
    // here.
    make_trusted_file();
    c.spoil(folder(), file());
    auto result = read();
    // A refusal is a successful result that holds nothing, not an error.
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_FALSE(*result);
  }
}

TEST_F(RootControlledFile, TellsAMissingFileAndAnOverlongOne) {
  // The content is 10 bytes long: a limit of 10 still reads it whole, while 9 gives an error and
  // not a shortened text.
  auto exact = read(10);
  ASSERT_TRUE(exact);
  EXPECT_EQ((**exact).size(), 10u);
  auto too_long = read(9);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), make_error_code(FileError::file_too_large));

  fs::remove(file());
  auto missing = read();
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

}  // namespace
}  // namespace cva
