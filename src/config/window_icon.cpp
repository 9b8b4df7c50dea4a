/*
 * Decodes a PNG icon with libspng in a fixed order: limits, buffer, header, output size, then
 * pixels.
 */
#include "config/window_icon.h"

#include <spng.h>

#include <memory>

namespace cva {
namespace {

constexpr std::uint32_t kMaxIconEdge = 1024;

struct ContextDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

}  // namespace

std::optional<WindowIcon> decode_window_icon(std::span<const std::uint8_t> png) {
  std::unique_ptr<spng_ctx, ContextDeleter> ctx(spng_ctx_new(0));
  if (!ctx) return std::nullopt;
  // Set before the header is read, so an oversized image is refused before memory for its pixels
  // is allocated.
  spng_set_image_limits(ctx.get(), kMaxIconEdge, kMaxIconEdge);
  spng_ihdr header{};
  std::size_t size = 0;
  if (spng_set_png_buffer(ctx.get(), png.data(), png.size()) != 0 || spng_get_ihdr(ctx.get(), &header) != 0 ||
      spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0) {
    return std::nullopt;
  }
  // Four bytes per pixel: a 256 × 256 icon takes 262144 bytes.
  WindowIcon icon{static_cast<int>(header.width), static_cast<int>(header.height), Bytes(size)};
  if (spng_decode_image(ctx.get(), icon.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
    return std::nullopt;
  }
  return icon;
}

}  // namespace cva
