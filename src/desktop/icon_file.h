#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/util.h"
#include "desktop/branding_image.h"

namespace cva {

// The icon's images, in the order of its directory and data.
inline constexpr std::array<std::uint32_t, 7> kShortcutSizes = {16, 24, 32, 48, 64, 128, 256};

// A PNG file of straight RGBA pixels; nothing when the encoder fails.
std::optional<Bytes> encode_png(const BrandingImage& image);

// A Windows icon file (type 1) with one image per size of kShortcutSizes, each resampled from `square`: PNG
// where a pixel is partly transparent or the image has more than 4,096 pixels, else a 32-bit bitmap with its
// transparency mask. Nothing when an image cannot be encoded.
std::optional<Bytes> encode_shortcut_icon(const BrandingImage& square);

}  // namespace cva
