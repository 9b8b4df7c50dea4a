#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "config/app_config.h"

namespace cva {

// The application icon carried in the executable (icons/128x128@2x.png).
std::span<const std::uint8_t> default_window_icon_png();

// Decodes a PNG of at most 1024 × 1024 pixels into RGBA rows; nothing for anything else.
std::optional<WindowIcon> decode_window_icon(std::span<const std::uint8_t> png);

}  // namespace cva
