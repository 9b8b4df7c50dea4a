/*
 * Encodes pictures into Windows icon files and checks them in two ways: by walking the raw
 * directory and image bytes, and by having a Python script read the file back. Two kinds of art
 * drive the choice of storage: hard-edged pictures may become masked bitmaps at small sizes, while
 * partly transparent ones must be PNG at every size. The byte readers and picture makers below are
 * shared by the tests.
 */
#include "desktop/icon_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "support/test_support.h"

namespace cva {
namespace {

// Icon fields are little-endian, so the bytes 76 00 give 118. Callers must keep `at + 1` inside
// the buffer.
std::uint32_t read16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t read32(const Bytes& b, std::size_t at) { return read16(b, at) | (read16(b, at + 2) << 16); }

BrandingImage disc(std::uint32_t edge, bool soft_edge) {
  BrandingImage image{edge, edge, Bytes(std::size_t{edge} * edge * 4, 0)};
  const double r = edge / 2.0;
  for (std::uint32_t y = 0; y < edge; ++y) {
    for (std::uint32_t x = 0; x < edge; ++x) {
      // Measured from the pixel's centre. With an edge of 512 the radius is 256: alpha is 255
      // below 204.8, then 128 up to 256 for a soft edge, and 0 beyond.
      const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
      std::uint8_t* p = image.rgba.data() + (std::size_t{y} * edge + x) * 4;
      // Colour is written even where alpha is 0; only alpha shapes the disc.
      p[0] = 20, p[1] = 120, p[2] = 220;
      p[3] = d < r * 0.8 ? 255 : (soft_edge && d < r ? 128 : 0);
    }
  }
  return image;
}

// Compares the first four bytes of the PNG signature. A bitmap image starts with its header size
// instead, so the two cannot be confused.
bool is_png(const Bytes& icon, std::size_t offset) {
  return icon[offset] == 0x89 && icon[offset + 1] == 'P' && icon[offset + 2] == 'N' && icon[offset + 3] == 'G';
}

// Opaque art, red above and blue below: nothing is partly transparent, so small sizes are masked bitmaps.
BrandingImage two_colours(std::uint32_t edge) {
  BrandingImage image{edge, edge, Bytes(std::size_t{edge} * edge * 4)};
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    // Half the buffer falls on a row boundary when the edge is even: rows 0 to 255 of 512 are red.
    const bool top = i < image.rgba.size() / 2;
    image.rgba[i] = top ? 255 : 0;
    image.rgba[i + 1] = 0;
    image.rgba[i + 2] = top ? 0 : 255;
    image.rgba[i + 3] = 255;
  }
  return image;
}

TEST(ShortcutIcon, SevenImagesInOrderWithDataFromByte118) {
  auto icon = encode_shortcut_icon(two_colours(512));
  ASSERT_TRUE(icon);
  EXPECT_EQ(read16(*icon, 0), 0u);
  EXPECT_EQ(read16(*icon, 2), 1u);
  ASSERT_EQ(read16(*icon, 4), 7u);
  // A 6-byte header and seven 16-byte directory entries: 6 + 7 × 16 = 118.
  std::size_t expected_offset = 118;
  for (std::size_t i = 0; i < kShortcutSizes.size(); ++i) {
    const std::size_t entry = 6 + 16 * i;
    const std::uint32_t edge = kShortcutSizes[i];
    // The width is one byte and cannot hold 256, so 0 stands for it.
    EXPECT_EQ((*icon)[entry] == 0 ? 256u : (*icon)[entry], edge);
    const std::uint32_t size = read32(*icon, entry + 8);
    const std::uint32_t offset = read32(*icon, entry + 12);
    EXPECT_EQ(offset, expected_offset);
    expected_offset += size;
    // Hard-edged art fits a masked bitmap up to 64 × 64; larger images are always PNG.
    EXPECT_EQ(is_png(*icon, offset), edge > 64) << edge;
    if (!is_png(*icon, offset)) {
      EXPECT_EQ(read32(*icon, offset + 4), edge);
      // The bitmap header counts the colour rows and the mask rows together, so a 16-pixel image
      // states 32.
      EXPECT_EQ(read32(*icon, offset + 8), edge * 2);
      // Rows run bottom-up in blue, green, red, alpha order: the first stored pixel is the blue bottom row.
      const std::size_t first = offset + 40;
      EXPECT_EQ((*icon)[first], 255);
      EXPECT_EQ((*icon)[first + 2], 0);
      // The last stored pixel is the right end of the top row, which is red. For an edge of 16 it
      // lies 255 × 4 = 1,020 bytes after the first.
      const std::size_t last = first + (std::size_t{edge} * edge - 1) * 4;
      EXPECT_EQ((*icon)[last], 0);
      EXPECT_EQ((*icon)[last + 2], 255);
      EXPECT_EQ((*icon)[last + 3], 255);
    }
  }
  // Ending exactly at the file size proves there are no gaps between images and no bytes after the
  // last.
  EXPECT_EQ(expected_offset, icon->size());
}

TEST(ShortcutIcon, PartlyTransparentArtIsStoredAsPngAtEverySize) {
  auto icon = encode_shortcut_icon(disc(512, true));
  ASSERT_TRUE(icon);
  for (std::size_t i = 0; i < kShortcutSizes.size(); ++i) EXPECT_TRUE(is_png(*icon, read32(*icon, 6 + 16 * i + 12)));
}

// Pillow reads what we wrote, every image with the art's colour in the middle and the corners clear.
TEST(ShortcutIcon, AnIndependentReaderLoadsEveryImage) {
  test::TempDir dir;
  for (bool soft : {false, true}) {
    auto icon = encode_shortcut_icon(disc(512, soft));
    ASSERT_TRUE(icon);
    const auto path = dir / "icon.ico";
    test::write_text(path, std::string(icon->begin(), icon->end()));
    // Standard error is merged into the output, so a script that fails shows its message in the
    // comparison below.
    const std::string command =
        "/usr/bin/python3 " + std::string(CVA_TEST_SCRIPTS_DIR) + "/read_ico.py " + path.string() + " 2>&1";
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
    std::string expected;
    // One line per image: its edge, the four channels in the middle, then the corner's alpha.
    for (std::uint32_t edge : kShortcutSizes) expected += std::to_string(edge) + " 20 120 220 255 0\n";
    EXPECT_EQ(output, expected);
  }
}

}  // namespace
}  // namespace cva
