/*
 * Gives install_machine_folder a parent in which the product folder's place is already taken by
 * something unsuitable, and expects an I/O error with no protection key written, neither at that
 * place nor through a link.
 */
#include "device/machine_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "os/app_dirs.h"
#include "support/test_support.h"

namespace cva {
namespace {

namespace fs = std::filesystem;

TEST(MachineFolderInstall, RefusesAPlaceThatIsNotARealFolderOfItsOwn) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& elsewhere)> make;
  };
  const Case cases[] = {
      {"a file", [](const fs::path& folder, const fs::path&) { test::write_text(folder, "x"); }},
      {"a link to a folder",
       [](const fs::path& folder, const fs::path& elsewhere) {
         fs::create_directory(elsewhere);
         fs::create_directory_symlink(elsewhere, folder);
       }},
      {"another account's folder",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
       }},
  };
  // Giving a folder away with chown needs root, so without it the whole test is skipped, including
  // the relative path at the end.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another account needs root";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path folder = dir / kProductFolderName;
    c.make(folder, dir / "elsewhere");
    EXPECT_EQ(install_machine_folder(dir.path()).error(), AppError::io());
    // This matters for the link: a key written through it would land in the folder it points to.
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / ".protection-key"));
    EXPECT_FALSE(fs::exists(folder / ".protection-key"));
  }
  EXPECT_EQ(install_machine_folder("relative").error(), AppError::io());
}

}  // namespace
}  // namespace cva
