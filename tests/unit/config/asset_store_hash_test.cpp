/*
 * Compares the 128-bit SipHash with known outputs for one fixed key, for the 2-4 and the 1-3 round
 * counts. A message of counting bytes is hashed, and the two 64-bit halves are written out as hex
 * in byte order before the comparison.
 */
#include "config/asset_store_hash.h"

#include <gtest/gtest.h>

#include <string>

#include "core/util.h"

namespace cva {
namespace {

// The key bytes are read little-endian, so byte 00 is in the lowest position of the first word and
// byte 08 in that of the second.
constexpr std::uint64_t kK0 = 0x0706050403020100ULL;  // key bytes 00..0f
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ULL;

// Bytes 00, 01, … of the reference vectors' messages.
std::string reference_message(std::size_t length) {
  std::string message;
  for (std::size_t i = 0; i < length; ++i) message.push_back(static_cast<char>(i));
  return message;
}

std::string output_hex(SipHash128 h) {
  std::uint8_t bytes[16];
  for (int i = 0; i < 8; ++i) {
    // Low bytes go first, h1 before h2: an h1 of 0xe6a825ba047f81a3 prints as a3817f04ba25a8e6,
    // the first half of the vector for length 0.
    bytes[i] = static_cast<std::uint8_t>(h.h1 >> (8 * i));
    bytes[8 + i] = static_cast<std::uint8_t>(h.h2 >> (8 * i));
  }
  return hex_lower(bytes);
}

// The lengths lie around the eight-byte word: 7 leaves the longest tail, 8 is one full word with
// an empty tail, and 9 starts another.
struct Vector {
  std::size_t length;
  std::string_view output;
};

// The reference implementation's published 128-bit SipHash-2-4 vectors: every tail length and block boundary.
constexpr Vector kSipHash24Vectors[] = {
    {0, "a3817f04ba25a8e66df67214c7550293"},  {1, "da87c1d86b99af44347659119b22fc45"},
    {7, "a1f1ebbed8dbc153c0b84aa61ff08239"},  {8, "3b62a9ba6258f5610f83e264f31497b4"},
    {9, "264499060ad9baabc47f8b02bb6d71ed"},  {15, "5493e99933b0a8117e08ec0f97cfc3d9"},
    {16, "6ee2a4ca67b054bbfd3315bf85230577"}, {63, "5150d1772f50834a503e069a973fbd7c"},
};

TEST(SipHash128, MatchesReferenceVectorsWithTwoAndFourRounds) {
  for (const Vector& v : kSipHash24Vectors) {
    EXPECT_EQ(output_hex(siphash_128<2, 4>(kK0, kK1, reference_message(v.length))), v.output)
        << "length " << v.length;
  }
}

TEST(SipHash128, MatchesPublishedVectorWithOneAndThreeRounds) {
  EXPECT_EQ(output_hex(siphash_128<1, 3>(kK0, kK1, "")), "e77ebcb22788a5befd62db6add303001");
}

}  // namespace
}  // namespace cva
