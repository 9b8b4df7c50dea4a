/*
 * Checks how the per-user folder, the machine folder and the desktop's known folders are worked
 * out from a made-up environment that each test passes in. Folders whose presence matters are
 * created under a temporary root between two calls, so one test sees the answer before and after.
 */
#include "os/app_dirs.h"

#include <gtest/gtest.h>

#include "os/known_folders.h"
#include "support/test_support.h"

namespace cva {
namespace {

TEST(AppDataDirs, PerUserFolderFollowsXdgRules) {
  struct Case {
    std::map<std::string, std::string, std::less<>> env;
    std::optional<std::string> user;  // nullopt: "IO"
  };
  // A relative or empty XDG_DATA_HOME counts as unset and HOME takes over. A relative HOME is
  // refused too, so "relative" with "home/u" ends in the error, just like an empty environment.
  const Case cases[] = {
      {{{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data/CorvaneAI"},
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/CorvaneAI"},
      {{{"XDG_DATA_HOME", "relative/data"}, {"HOME", "/home/u"}}, "/home/u/.local/share/CorvaneAI"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/CorvaneAI"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "home/u"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto dirs = app_data_dirs(test::fake_environment(c.env), "/nonexistent-machine-root");
    ASSERT_EQ(dirs.has_value(), c.user.has_value());
    // The assertion above has matched the two, so c.user holds a path whenever dirs does.
    if (dirs) {
      EXPECT_EQ(dirs->user, *c.user);
      EXPECT_FALSE(dirs->machine.has_value());
    } else {
      EXPECT_EQ(dirs.error(), AppError::io());
    }
  }
}

TEST(AppDataDirs, MachineFolderIsPresentOnlyWhenInstalled) {
  test::TempDir root;
  auto env = test::fake_environment({{"HOME", "/home/u"}});
  EXPECT_FALSE(app_data_dirs(env, root.path())->machine.has_value());
  std::filesystem::create_directory(root / "CorvaneAI");
  EXPECT_EQ(app_data_dirs(env, root.path())->machine, root / "CorvaneAI");
}

TEST(KnownFolders, DocumentsComeFromUserDirsWithHomeFallback) {
  test::TempDir home;
  auto env = test::fake_environment({{"HOME", home.path().string()}});
  // No user-dirs.dirs exists yet, and the Documents folder itself was not created either.
  EXPECT_EQ(known_folder_path(KnownFolder::Documents, env), home / "Documents");
  std::filesystem::create_directory(home / ".config");
  test::write_text(home / ".config/user-dirs.dirs",
                   "# written by the desktop\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DESKTOP_DIR=\"/srv/desk\"\n");
  EXPECT_EQ(known_folder_path(KnownFolder::Documents, env), home / "Dokumente");
  EXPECT_EQ(known_folder_path(KnownFolder::Desktop, env), std::filesystem::path("/srv/desk"));
  // Programs has no line in user-dirs.dirs; it comes from the data folder under HOME.
  EXPECT_EQ(known_folder_path(KnownFolder::Programs, env), home / ".local/share/applications");
}

}  // namespace
}  // namespace cva
