#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/app_error.h"
#include "core/util.h"

namespace cva {

// Straight (not premultiplied) RGBA, four bytes a pixel, rows top to bottom without padding.
struct BrandingImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes rgba;
};

inline constexpr std::size_t kMaxBrandingTextChars = 2'796'204;
inline constexpr std::size_t kMaxBrandingPngBytes = 2'097'152;
inline constexpr std::uint32_t kMaxBrandingEdge = 8'192;
inline constexpr std::size_t kMaxBrandingPixelBytes = 335'544'320;

// The PNG file of the branding text (unpadded base64url), or "NOT_ALLOWED".
Result<Bytes> decode_branding_base64(std::string_view text);

// Any PNG colour type and depth as 8-bit RGBA, decoded under the limits above, or "NOT_ALLOWED".
Result<BrandingImage> decode_branding_png(std::span<const std::uint8_t> png);

// The image centred on a transparent square of its larger edge, scaled down (Lanczos, three lobes) to
// `target_edge` when larger; never enlarged. The square is never built at full size before the scaling.
BrandingImage square_and_limit_image(const BrandingImage& image, std::uint32_t target_edge);

// Resamples a straight-RGBA square to `edge` × `edge` with the same filter.
BrandingImage resize_square(const BrandingImage& square, std::uint32_t edge);

}  // namespace cva
