/*
 * Checks that a theme is dark when the preference says so or its name ends in "dark" after '-' or
 * ':', in any letter case, and that each theme has its own opaque background.
 */
#include "startup/theme.h"

#include <gtest/gtest.h>

namespace cva {
namespace {

TEST(Theme, DarkOnlyWhenAskedForOrNamed) {
  struct Case {
    std::string_view theme_name;
    bool prefer_dark;
    Theme theme;
  };
  constexpr Case kCases[] = {
      {"Adwaita", false, Theme::Light},      {"Adwaita", true, Theme::Dark},
      {"Adwaita-dark", false, Theme::Dark},  {"Adwaita:dark", false, Theme::Dark},
      {"Yaru-DARK", false, Theme::Dark},     {"Darkish", false, Theme::Light},
      {"dark-Adwaita", false, Theme::Light}, {"", false, Theme::Light},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(theme_from_gtk_settings(c.theme_name, c.prefer_dark), c.theme) << c.theme_name;
}

TEST(Theme, BackgroundColours) {
  EXPECT_EQ(theme_background(Theme::Dark), (Rgba{0x20, 0x20, 0x24, 0xFF}));
  EXPECT_EQ(theme_background(Theme::Light), (Rgba{0xF3, 0xF4, 0xF8, 0xFF}));
}

}  // namespace
}  // namespace cva
