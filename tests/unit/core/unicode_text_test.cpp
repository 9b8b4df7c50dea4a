/*
 * Checks lossy UTF-8 decoding, the way back through encode_utf8, and the text shown for a path.
 */
#include "core/unicode_text.h"

#include <gtest/gtest.h>

namespace cva {
namespace {

TEST(UnicodeText, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::u32string out;
  };
  // Each byte that cannot be decoded gets its own U+FFFD, so the two bytes of the sequence cut
  // short give two, not one for the whole sequence.
  const Case cases[] = {
      {"plain", U"plain"},
      {"\u00e4\u20ac\U0001F600", U"\u00e4\u20ac\U0001F600"},
      {"a\xff"
       "b",
       U"a\uFFFDb"},
      {"\xc0\xaf", U"\uFFFD\uFFFD"},                      // over-long "/"
      {"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xe2\x82", U"\uFFFD\uFFFD"},                      // cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
    EXPECT_EQ(decode_utf8_lossy(encode_utf8(c.out)), c.out);
  }
  EXPECT_EQ(path_text("/tmp/a\xff.pdf"), "/tmp/a\uFFFD.pdf");
}

}  // namespace
}  // namespace cva
