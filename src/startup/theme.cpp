#include "startup/theme.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace cva {

Rgba theme_background(Theme theme) {
  return theme == Theme::Dark ? Rgba{0x20, 0x20, 0x24, 0xFF} : Rgba{0xF3, 0xF4, 0xF8, 0xFF};
}

Theme theme_from_gtk_settings(std::string_view theme_name, bool prefer_dark) {
  if (prefer_dark) return Theme::Dark;
  std::string lower(theme_name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool dark_variant = lower.ends_with("-dark") || lower.ends_with(":dark");
  return dark_variant ? Theme::Dark : Theme::Light;
}

}  // namespace cva
