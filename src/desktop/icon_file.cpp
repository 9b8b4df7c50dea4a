/*
 * Builds PNG files and a multi-size Windows icon in memory from RGBA pixels. For each size,
 * encode_shortcut_icon resamples the square, lets needs_png choose between encode_png and
 * encode_masked_bitmap, and holds the result until all sizes are done, since the directory in
 * front of the data must state the length and offset of each image. The put helpers write numbers
 * low byte first.
 */
#include "desktop/icon_file.h"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace cva {
namespace {

constexpr std::size_t kIconHeaderBytes = 6;
constexpr std::size_t kIconEntryBytes = 16;
constexpr std::size_t kBitmapHeaderBytes = 40;
// 64 × 64 is exactly 4,096 and may still be a bitmap; 128 × 128 is 16,384 and becomes PNG whatever
// its alpha.
constexpr std::size_t kMaxBitmapPixels = 4'096;

struct ContextDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// Keeps only the low 16 bits: 0x0102 is written as 02 01.
void put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

bool needs_png(const BrandingImage& image) {
  if (std::size_t{image.width} * image.height > kMaxBitmapPixels) return true;
  // Starting at 3 visits the alpha bytes alone. One value from 1 to 254 is enough for PNG, because
  // the mask can only say on or off.
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
    if (image.rgba[i] != 0 && image.rgba[i] != 255) return true;
  }
  return false;
}

// A bottom-up 32-bit BGRA bitmap followed by its 1-bit mask (set where the pixel is transparent), its header
// giving twice the height as icon bitmaps do.
Bytes encode_masked_bitmap(const BrandingImage& image) {
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  // Mask rows are padded to whole 32-bit words: a width of 24 takes 4 bytes, 48 takes 8.
  const std::size_t mask_row_bytes = ((w + 31) / 32) * 4;
  Bytes out;
  put32(out, kBitmapHeaderBytes);
  put32(out, w);
  put32(out, h * 2);
  put16(out, 1);   // planes
  put16(out, 32);  // bits per pixel
  put32(out, 0);   // no compression
  // Pixels and mask together, without the header: 1,024 + 64 = 1,088 bytes for 16 × 16.
  put32(out, static_cast<std::uint32_t>(std::size_t{w} * h * 4 + mask_row_bytes * h));
  for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution and palette: unused
  for (std::uint32_t row = h; row-- > 0;) {
    const std::uint8_t* p = image.rgba.data() + std::size_t{row} * w * 4;
    for (std::uint32_t x = 0; x < w; ++x, p += 4) {
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  for (std::uint32_t row = h; row-- > 0;) {
    Bytes mask(mask_row_bytes, 0);
    for (std::uint32_t x = 0; x < w; ++x) {
      // The leftmost pixel is the highest bit, so x = 10 sets 0x20 in byte 1.
      if (image.rgba[(std::size_t{row} * w + x) * 4 + 3] == 0) mask[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), mask.begin(), mask.end());
  }
  return out;
}

}  // namespace

std::optional<Bytes> encode_png(const BrandingImage& image) {
  std::unique_ptr<spng_ctx, ContextDeleter> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return std::nullopt;
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = image.width;
  header.height = image.height;
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (spng_set_ihdr(ctx.get(), &header) != 0 ||
      spng_encode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
    return std::nullopt;
  }
  std::size_t length = 0;
  int error = 0;
  // The fetched buffer belongs to the caller, not to the context, and needs its own release with
  // std::free.
  std::unique_ptr<void, decltype(&std::free)> buffer(spng_get_png_buffer(ctx.get(), &length, &error), &std::free);
  if (!buffer || error != 0) return std::nullopt;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
  return Bytes(bytes, bytes + length);
}

std::optional<Bytes> encode_shortcut_icon(const BrandingImage& square) {
  std::vector<Bytes> images;
  for (std::uint32_t edge : kShortcutSizes) {
    const BrandingImage sized = resize_square(square, edge);
    if (needs_png(sized)) {
      auto png = encode_png(sized);
      if (!png) return std::nullopt;
      images.push_back(std::move(*png));
    } else {
      images.push_back(encode_masked_bitmap(sized));
    }
  }
  Bytes out;
  put16(out, 0);  // reserved
  put16(out, 1);  // icon
  put16(out, static_cast<std::uint32_t>(kShortcutSizes.size()));
  // The first image starts behind the whole directory, at 6 + 16 × 7 = 118. The loop then adds the
  // length of each image, so the data must follow in the same order.
  std::size_t offset = kIconHeaderBytes + kIconEntryBytes * kShortcutSizes.size();
  for (std::size_t i = 0; i < kShortcutSizes.size(); ++i) {
    const std::uint32_t edge = kShortcutSizes[i];
    out.push_back(static_cast<std::uint8_t>(edge == 256 ? 0 : edge));  // 0 stands for 256
    out.push_back(static_cast<std::uint8_t>(edge == 256 ? 0 : edge));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, static_cast<std::uint32_t>(images[i].size()));
    put32(out, static_cast<std::uint32_t>(offset));
    offset += images[i].size();
  }
  for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace cva
