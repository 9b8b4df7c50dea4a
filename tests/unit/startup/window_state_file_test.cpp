/*
 * Checks the stored window placement: text written for a window parses back to an equal placement,
 * damaged text gives none, and the file's path follows the environment.
 */
#include "startup/window_state_file.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace cva {
namespace {

TEST(WindowStateFile, RoundTripsSizePositionAndMaximised) {
  // A coordinate may be negative, as y = -20 is here.
  const WindowPlacement placed{1500, 950, 40, -20, true};
  EXPECT_EQ(parse_window_state(window_state_text("main", placed), "main"), placed);
  const WindowPlacement unplaced{1366, 768, std::nullopt, std::nullopt, false};
  EXPECT_EQ(parse_window_state(window_state_text("main", unplaced), "main"), unplaced);
}

TEST(WindowStateFile, RefusesDamagedOrForeignEntries) {
  // Each entry has one fault, such as a zero width, a height of 40000, a quoted number or a
  // missing flag, and must give nullopt rather than a partly filled placement.
  constexpr std::string_view kTexts[] = {
      "",
      "not json",
      R"([1,2])",
      R"({"other":{"width":100,"height":100,"maximized":false}})",
      R"({"main":{"width":0,"height":100,"maximized":false}})",
      R"({"main":{"width":100,"height":40000,"maximized":false}})",
      R"({"main":{"width":100.5,"height":100,"maximized":false}})",
      R"({"main":{"width":"100","height":100,"maximized":false}})",
      R"({"main":{"width":100,"height":100}})",
  };
  for (auto text : kTexts) EXPECT_EQ(parse_window_state(text, "main"), std::nullopt) << text;
}

TEST(WindowStateFile, HalfAPositionCountsAsNone) {
  // x comes without y, so the size is kept and both coordinates are dropped.
  auto placement =
      parse_window_state(R"({"main":{"width":100,"height":90,"x":5,"maximized":false}})", "main");
  ASSERT_TRUE(placement);
  EXPECT_EQ(placement->x, std::nullopt);
  EXPECT_EQ(placement->y, std::nullopt);
}

TEST(WindowStateFile, LivesInTheSettingsFolderNamedAfterTheIdentifier) {
  // XDG_CONFIG_HOME wins when both are set; without it the folder is .config under HOME.
  EXPECT_EQ(window_state_path(test::fake_environment({{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}})),
            std::filesystem::path("/cfg/org.halvreth.corvaneai/.window-state.json"));
  EXPECT_EQ(window_state_path(test::fake_environment({{"HOME", "/home/u"}})),
            std::filesystem::path("/home/u/.config/org.halvreth.corvaneai/.window-state.json"));
}

}  // namespace
}  // namespace cva
