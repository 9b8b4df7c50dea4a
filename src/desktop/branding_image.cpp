#include "desktop/branding_image.h"

#include <spng.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace cva {
namespace {

constexpr double kLobes = 3.0;

struct ContextDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos(double x) { return std::fabs(x) < kLobes ? sinc(x) * sinc(x / kLobes) : 0.0; }

// The taps of one output sample along an axis of `source_length` samples scaled to `target_length`.
struct Taps {
  std::size_t first = 0;
  std::vector<double> weights;
};

std::vector<Taps> make_taps(std::uint32_t source_length, std::uint32_t target_length) {
  const double scale = static_cast<double>(source_length) / target_length;
  // Shrinking stretches the kernel over the source; enlarging keeps it at one source sample a lobe.
  const double filter_scale = std::max(scale, 1.0);
  const double support = kLobes * filter_scale;
  std::vector<Taps> all(target_length);
  for (std::uint32_t out = 0; out < target_length; ++out) {
    const double center = (out + 0.5) * scale;
    const auto first = static_cast<std::int64_t>(std::max(0.0, std::floor(center - support)));
    const auto last = static_cast<std::int64_t>(std::min<double>(source_length, std::ceil(center + support)));
    Taps& taps = all[out];
    taps.first = static_cast<std::size_t>(first);
    double sum = 0.0;
    for (std::int64_t i = first; i < last; ++i) {
      const double w = lanczos((static_cast<double>(i) + 0.5 - center) / filter_scale);
      taps.weights.push_back(w);
      sum += w;
    }
    // Taps that fall off the edge are dropped, so the rest is renormalised to keep flat areas flat.
    if (sum != 0.0) {
      for (double& w : taps.weights) w /= sum;
    }
  }
  return all;
}

std::uint8_t to_channel(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Resamples the `edge` × `edge` square that holds `image` at (x0, y0), transparent elsewhere, to `target` ×
// `target`. Colour is filtered premultiplied by alpha, so transparent pixels add no colour fringe. Only the
// image's own rows and columns are read; the padding exists only as zero weights' partners.
BrandingImage resample_padded(const BrandingImage& image, std::uint32_t edge, std::uint32_t x0, std::uint32_t y0,
                              std::uint32_t target) {
  const auto horizontal = make_taps(edge, target);
  const auto vertical = make_taps(edge, target);
  const std::size_t w = image.width;
  const std::size_t h = image.height;
  // First pass: every image row to `target` columns (h × target premultiplied samples).
  std::vector<double> rows(h * target * 4, 0.0);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* src = image.rgba.data() + y * w * 4;
    double* out = rows.data() + y * target * 4;
    for (std::uint32_t x = 0; x < target; ++x) {
      const Taps& taps = horizontal[x];
      double acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < taps.weights.size(); ++k) {
        const std::size_t column = taps.first + k;
        if (column < x0 || column >= x0 + w) continue;
        const std::uint8_t* p = src + (column - x0) * 4;
        const double alpha = p[3] / 255.0;
        const double weight = taps.weights[k];
        acc[0] += weight * p[0] * alpha;
        acc[1] += weight * p[1] * alpha;
        acc[2] += weight * p[2] * alpha;
        acc[3] += weight * p[3];
      }
      std::copy(acc, acc + 4, out + x * 4);
    }
  }
  // Second pass: the columns to `target` rows, then back to straight alpha.
  BrandingImage result{target, target, Bytes(std::size_t{target} * target * 4, 0)};
  for (std::uint32_t y = 0; y < target; ++y) {
    const Taps& taps = vertical[y];
    for (std::uint32_t x = 0; x < target; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < taps.weights.size(); ++k) {
        const std::size_t row = taps.first + k;
        if (row < y0 || row >= y0 + h) continue;
        const double* p = rows.data() + ((row - y0) * target + x) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += taps.weights[k] * p[c];
      }
      std::uint8_t* out = result.rgba.data() + (std::size_t{y} * target + x) * 4;
      const std::uint8_t alpha = to_channel(acc[3]);
      out[3] = alpha;
      if (alpha == 0) continue;
      const double unpremultiply = 255.0 / acc[3];
      for (int c = 0; c < 3; ++c) out[c] = to_channel(acc[c] * unpremultiply);
    }
  }
  return result;
}

}  // namespace

Result<Bytes> decode_branding_base64(std::string_view text) {
  if (text.empty() || text.size() > kMaxBrandingTextChars) return AppError::not_allowed();
  auto bytes = decode_base64url(text);
  if (!bytes || bytes->size() > kMaxBrandingPngBytes) return AppError::not_allowed();
  return std::move(*bytes);
}

Result<BrandingImage> decode_branding_png(std::span<const std::uint8_t> png) {
  if (png.empty() || png.size() > kMaxBrandingPngBytes) return AppError::not_allowed();
  std::unique_ptr<spng_ctx, ContextDeleter> ctx(spng_ctx_new(0));
  if (!ctx) return AppError::not_allowed();
  spng_set_image_limits(ctx.get(), kMaxBrandingEdge, kMaxBrandingEdge);
  // Ancillary chunks cannot make the decoder hold more than the file itself.
  spng_set_chunk_limits(ctx.get(), kMaxBrandingPngBytes, kMaxBrandingPngBytes);
  spng_ihdr header{};
  std::size_t stored_size = 0;
  std::size_t rgba_size = 0;
  if (spng_set_png_buffer(ctx.get(), png.data(), png.size()) != 0 || spng_get_ihdr(ctx.get(), &header) != 0 ||
      spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &stored_size) != 0 ||
      stored_size > kMaxBrandingPixelBytes ||
      spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &rgba_size) != 0) {
    return AppError::not_allowed();
  }
  BrandingImage image{header.width, header.height, Bytes(rgba_size)};
  if (spng_decode_image(ctx.get(), image.rgba.data(), rgba_size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
    return AppError::not_allowed();
  }
  return image;
}

BrandingImage square_and_limit_image(const BrandingImage& image, std::uint32_t target_edge) {
  const std::uint32_t edge = std::max(image.width, image.height);
  const std::uint32_t x0 = (edge - image.width) / 2;
  const std::uint32_t y0 = (edge - image.height) / 2;
  if (target_edge < edge) return resample_padded(image, edge, x0, y0, target_edge);
  if (image.width == image.height) return image;
  // Over a fully transparent canvas, source-over leaves every source pixel as it is: the rows are copied.
  BrandingImage square{edge, edge, Bytes(std::size_t{edge} * edge * 4, 0)};
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::copy_n(image.rgba.data() + y * row_bytes, row_bytes,
                square.rgba.data() + ((std::size_t{y0} + y) * edge + x0) * 4);
  }
  return square;
}

BrandingImage resize_square(const BrandingImage& square, std::uint32_t edge) {
  if (edge == square.width) return square;
  return resample_padded(square, square.width, 0, 0, edge);
}

}  // namespace cva
