/*
 * Checks small helpers for hex text, Unix time and strict base64url decoding at the edges of their
 * input.
 */
#include "core/util.h"

#include <gtest/gtest.h>

namespace cva {
namespace {

TEST(HexLower, WritesTwoLowercaseDigitsPerByte) {
  const std::uint8_t bytes[] = {0x00, 0xAB, 0xFF};
  EXPECT_EQ(hex_lower(bytes), "00abff");
  EXPECT_EQ(hex_lower({}), "");
}

TEST(UnixSeconds, RoundsDownAndClampsBeforeEpoch) {
  using namespace std::chrono;
  // The 999 milliseconds are dropped, not rounded up. Times before the epoch, even by one
  // millisecond, give 0.
  EXPECT_EQ(unix_seconds(system_clock::time_point(seconds(1'700'000'000) + milliseconds(999))), 1'700'000'000u);
  EXPECT_EQ(unix_seconds(system_clock::time_point(-hours(24 * 365))), 0u);
  EXPECT_EQ(unix_seconds(system_clock::time_point(-milliseconds(1))), 0u);
  EXPECT_GT(unix_time_now(), 1'700'000'000u);
}

TEST(DecodeBase64UrlExact, AcceptsOnlyUnpaddedUrlSafeTextOfTheExpectedLength) {
  const std::string k32 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";  // bytes 0..31
  struct Case {
    std::string text;
    bool accepted;
  };
  // 32 bytes take 43 characters. The rows ending in "+" and "/" have that length too, so their
  // length is not what gets them refused.
  const Case cases[] = {
      {k32, true},
      {k32 + "=", false},
      {"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh+", false},
      {"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh/", false},
      {"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg", false},   // 31 bytes
      {"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g", false},  // 33 bytes
      {"", false},
      {"AAEC AwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8", false},
  };
  for (const auto& c : cases) {
    auto decoded = decode_base64url_exact(c.text, 32);
    EXPECT_EQ(decoded.has_value(), c.accepted) << c.text;
    if (decoded) {
      ASSERT_EQ(decoded->size(), 32u);
      // The text encodes the bytes 0 to 31, so each byte equals its index.
      for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(decoded->data()[i], i);
    }
  }
}

}  // namespace
}  // namespace cva
