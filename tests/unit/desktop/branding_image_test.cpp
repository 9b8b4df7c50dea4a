/*
 * Takes branding pictures along the way the application does: base64url text to bytes, PNG bytes
 * to straight RGBA, and RGBA to a square of limited edge. Everything happens in memory.
 * Flat-coloured pictures come from one helper and go through the project's own encoder, while a
 * second helper drives libspng directly to produce stored formats that encoder is not asked for.
 * The tests then read single pixels back, so a failure points to a coordinate and not to a whole
 * buffer. Refusals are compared with one error value, so the reason for a refusal is not told
 * apart.
 */
#include "desktop/branding_image.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <cstdlib>
#include <memory>

#include "desktop/icon_file.h"

namespace cva {
namespace {

// Widening `w` to size_t before the multiplication keeps the byte count from being computed in 32
// bits. The buffer holds whole pixels, so stepping by four never runs past its end.
BrandingImage filled(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
  BrandingImage image{w, h, Bytes(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::copy(rgba.begin(), rgba.end(), image.rgba.begin() + i);
  return image;
}

// Rows are stored top to bottom without padding. In a 256-wide image, (128, 64) is pixel 64 × 256
// + 128 = 16,512 and starts at byte 66,048. Nothing checks the coordinates, so x must stay below
// the width and y below the height.
std::array<std::uint8_t, 4> pixel(const BrandingImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.rgba.data() + (std::size_t{y} * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
Bytes png_of(const BrandingImage& image) {
  auto png = encode_png(image);
  EXPECT_TRUE(png.has_value());
  return png.value_or(Bytes{});
}

// A PNG in a stored format other than 8-bit RGBA, written with the library's encoder.
Bytes png_with_format(std::uint32_t w, std::uint32_t h, std::uint8_t color_type, std::uint8_t depth,
                      const Bytes& pixels, const spng_plte* palette = nullptr, const spng_trns* trns = nullptr) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // The header takes depth before colour type, the reverse of this function's parameters.
  spng_ihdr header{w, h, depth, color_type, 0, 0, 0};
  spng_set_ihdr(ctx.get(), &header);
  // The libspng setters take non-const pointers, hence the casts.
  if (palette) spng_set_plte(ctx.get(), const_cast<spng_plte*>(palette));
  if (trns) spng_set_trns(ctx.get(), const_cast<spng_trns*>(trns));
  // SPNG_FMT_PNG means `pixels` is already laid out in the format the header declares, so its size
  // must match that format exactly.
  EXPECT_EQ(spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
  std::size_t length = 0;
  int error = 0;
  // Taking the buffer passes its ownership from the context to the caller, who must release it
  // with free().
  std::unique_ptr<void, decltype(&std::free)> buffer(spng_get_png_buffer(ctx.get(), &length, &error), &std::free);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
  return Bytes(bytes, bytes + length);
}

TEST(BrandingBase64, AcceptsOnlyUnpaddedBase64UrlWithinTheLimits) {
  struct Case {
    std::string text;
    bool accepted;
  };
  // Unused low bits: in "iVBORw1" the last three characters carry 18 bits for two bytes, and the
  // final '1' is 53, binary 110101, whose two spare bits are 01. With a byte limit of 2 MiB the
  // last case has 2,796,200 characters and decodes to 2,097,150 bytes, two below the limit.
  const Case cases[] = {
      {"iVBORw0KGgo", true},  // the PNG signature
      {"", false},
      {"iVBORw0KGgo=", false},
      {"iVBORw0KGg==", false},
      {"iVBO+w0KGgo", false},
      {"iVBO/w0KGgo", false},
      {"iVBO w0KGgo", false},
      {"iVBOR", false},     // a remainder of 1 modulo 4
      {"iVBORw1", false},   // unused low bits set
      {std::string(kMaxBrandingTextChars + 1, 'A'), false},
      // Passes the length check but decodes to more than 2 MiB.
      {std::string(kMaxBrandingTextChars, 'A'), false},
      {std::string(kMaxBrandingPngBytes / 3 * 4, 'A'), true},
  };
  for (const auto& c : cases) {
    // Prints a short prefix only, since some cases are megabytes long.
    EXPECT_EQ(decode_branding_base64(c.text).has_value(), c.accepted) << c.text.substr(0, 16) << "…";
    if (!c.accepted) {
      EXPECT_EQ(decode_branding_base64(c.text).error(), AppError::not_allowed());
    }
  }
}

TEST(BrandingPng, DecodesEveryColourTypeToStraightRgba) {
  // 16-bit truecolour: full scale stays full scale.
  const Bytes rgb16 = {0xFF, 0xFF, 0x80, 0x80, 0x00, 0x00};
  // 0x8080 is 32,896, and 32,896 / 257 = 128. Both bytes of each sample are equal, so byte order
  // cannot affect the result. The format has no alpha, which must come out as 255.
  auto wide = decode_branding_png(png_with_format(1, 1, SPNG_COLOR_TYPE_TRUECOLOR, 16, rgb16));
  ASSERT_TRUE(wide);
  EXPECT_EQ(pixel(*wide, 0, 0), (std::array<std::uint8_t, 4>{255, 128, 0, 255}));

  // A palette with a transparency chunk: index 1 is transparent.
  spng_plte palette{};
  palette.n_entries = 2;
  palette.entries[0] = {10, 20, 30, 0};
  palette.entries[1] = {40, 50, 60, 0};
  spng_trns trns{};
  // Covers both palette entries; transparency comes from these values, not from the fourth member
  // of a palette entry.
  trns.n_type3_entries = 2;
  trns.type3_alpha[0] = 255;
  trns.type3_alpha[1] = 0;
  auto indexed = decode_branding_png(png_with_format(2, 1, SPNG_COLOR_TYPE_INDEXED, 8, {0, 1}, &palette, &trns));
  ASSERT_TRUE(indexed);
  EXPECT_EQ(pixel(*indexed, 0, 0), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
  // Only alpha is checked here, so the colour behind a fully transparent pixel is left open.
  EXPECT_EQ(pixel(*indexed, 1, 0)[3], 0);

  auto grey = decode_branding_png(png_with_format(1, 1, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, {200, 100}));
  ASSERT_TRUE(grey);
  EXPECT_EQ(pixel(*grey, 0, 0), (std::array<std::uint8_t, 4>{200, 200, 200, 100}));
}

TEST(BrandingPng, RefusesOtherFormatsDamageAndSizesBeyondTheLimits) {
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00};
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
  Bytes damaged = png_of(filled(4, 4, {1, 2, 3, 255}));
  // XOR with 0xFF changes every bit, so the byte is certain to differ from what the encoder wrote.
  damaged[damaged.size() / 2] ^= 0xFF;
  // One bit per pixel, rounded up to whole bytes for the row: 9 pixels would need (9 + 7) / 8 = 2
  // bytes.
  const Bytes too_wide = png_with_format(kMaxBrandingEdge + 1, 1, SPNG_COLOR_TYPE_GRAYSCALE, 1,
                                         Bytes((kMaxBrandingEdge + 1 + 7) / 8, 0));
  for (const Bytes& bytes : {jpeg, gif, damaged, too_wide, Bytes{}}) {
    auto decoded = decode_branding_png(bytes);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), AppError::not_allowed());
  }
  EXPECT_FALSE(decode_branding_png(Bytes(kMaxBrandingPngBytes + 1, 0)));
}

TEST(BrandingPng, AcceptsTheLargestEdge) {
  // One-bit grey keeps the input at a thirty-second of the decoded RGBA size. The division is
  // exact only while the edge is a multiple of 8.
  const std::size_t row = kMaxBrandingEdge / 8;
  auto decoded = decode_branding_png(
      png_with_format(kMaxBrandingEdge, kMaxBrandingEdge, SPNG_COLOR_TYPE_GRAYSCALE, 1, Bytes(row * kMaxBrandingEdge, 0xFF)));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, kMaxBrandingEdge);
  // The last pixel of the last row shows that the whole raster was decoded, not just its start.
  EXPECT_EQ(pixel(*decoded, kMaxBrandingEdge - 1, kMaxBrandingEdge - 1), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
}

TEST(SquareAndLimit, AWideImageGetsTransparentBandsAndIsScaledDown) {
  const BrandingImage square = square_and_limit_image(filled(1024, 512, {200, 10, 10, 255}), 256);
  ASSERT_EQ(square.width, 256u);
  ASSERT_EQ(square.height, 256u);
  // 256 of 1,024 rows above and below the picture become 64 of 256.
  for (std::uint32_t y : {0u, 30u, 60u, 196u, 225u, 255u}) EXPECT_EQ(pixel(square, 128, y)[3], 0) << y;
  // The picture fills rows 64 to 191 after scaling. The sampled rows keep a few rows away from
  // both borders, where the filter mixes picture and padding.
  for (std::uint32_t y : {70u, 128u, 185u}) {
    EXPECT_EQ(pixel(square, 0, y), (std::array<std::uint8_t, 4>{200, 10, 10, 255})) << y;
    EXPECT_EQ(pixel(square, 255, y), (std::array<std::uint8_t, 4>{200, 10, 10, 255})) << y;
  }
  // Where the edge blends into the padding, colour keeps its hue: no dark fringe from transparent black.
  const auto edge = pixel(square, 128, 64);
  EXPECT_GT(edge[3], 0);
  EXPECT_LT(edge[3], 255);
  // Averaging 200 with transparent black without weighting by alpha would give a smaller value.
  EXPECT_EQ(edge[0], 200);
}

// A 3 × 2 picture needs one extra row to become 3 × 3. Half of one, rounded down, is 0 rows above,
// so the empty row ends up at the bottom.
TEST(SquareAndLimit, SmallImagesAreCentredWithTheRemainderDroppedAndNeverEnlarged) {
  BrandingImage small = filled(3, 2, {9, 8, 7, 255});
  const BrandingImage square = square_and_limit_image(small, 256);
  ASSERT_EQ(square.width, 3u);
  for (std::uint32_t x = 0; x < 3; ++x) {
    EXPECT_EQ(pixel(square, x, 0), (std::array<std::uint8_t, 4>{9, 8, 7, 255}));
    EXPECT_EQ(pixel(square, x, 1), (std::array<std::uint8_t, 4>{9, 8, 7, 255}));
    EXPECT_EQ(pixel(square, x, 2), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  }
  // Partly transparent pixels over the transparent canvas come out as they went in.
  const BrandingImage translucent = square_and_limit_image(filled(1, 3, {50, 60, 70, 77}), 256);
  // The canvas is 3 × 3 and the offset is (3 − 1) / 2 = 1, so the single column now stands at x =
  // 1.
  EXPECT_EQ(pixel(translucent, 1, 1), (std::array<std::uint8_t, 4>{50, 60, 70, 77}));
  // Already square and exactly at the limit, so the bytes must come back unchanged.
  const BrandingImage exact = filled(256, 256, {1, 2, 3, 4});
  EXPECT_EQ(square_and_limit_image(exact, 256).rgba, exact.rgba);
}

}  // namespace
}  // namespace cva
