#pragma once

#include <cstdint>
#include <string_view>

namespace cva {

enum class Theme { Light, Dark };

struct Rgba {
  std::uint8_t red, green, blue, alpha;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The colour painted behind the page until it draws, so a start or theme switch shows no white flash.
Rgba theme_background(Theme theme);

// The theme GTK 3 paints with: a dark variant is asked for, or the theme's name names one ("Adwaita-dark",
// "Adwaita:dark", in any letter case). Anything else counts as light.
Theme theme_from_gtk_settings(std::string_view theme_name, bool prefer_dark);

}  // namespace cva
