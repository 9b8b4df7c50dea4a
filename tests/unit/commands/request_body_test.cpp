/*
 * Feeds read_request_body from an in-memory reader that hands out bounded pieces and can fail part
 * way, then compares the collected bytes with what was served. A declared length is exercised as a
 * hint for sizing and as a limit check, and parse_body_length is tested apart from reading. The
 * reader keeps a pointer to its Source, so a Source has to stay alive and in place while its
 * reader is in use.
 */
#include "commands/request_body.h"

#include <gtest/gtest.h>

#include <cstring>

namespace cva {
namespace {

// Serves `source` in pieces of at most `piece` bytes; fails instead once `fail_at` bytes were served.
struct Source {
  Bytes bytes;
  std::size_t piece = 1000;
  std::size_t fail_at = SIZE_MAX;
  std::size_t offset = 0;
  int reads = 0;

  BodyRead reader() {
    return [this](std::span<std::uint8_t> into) -> std::ptrdiff_t {
      ++reads;
      if (offset >= fail_at) return -1;
      // Once offset reaches the end, the middle term is 0, so the reader returns 0 to mark the end
      // of the body.
      const std::size_t n = std::min({into.size(), bytes.size() - offset, piece});
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
      offset += n;
      return static_cast<std::ptrdiff_t>(n);
    };
  }
};

Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  // Multiplying by 31 alone would repeat after 256 bytes; the i / 257 term shifts later stretches,
  // so a block copied to the wrong offset shows up.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 257);
  return bytes;
}

TEST(RequestBody, ReadsTheWholeBodyWhateverItsDeclaredLength) {
  struct Case {
    std::size_t size;
    std::optional<std::uint64_t> declared;
  };
  // A declared 10 for 300'000 bytes must not cut the body short, and a declared 300'000 for 10
  // bytes must not pad it.
  constexpr Case kCases[] = {{0, 0}, {0, std::nullopt}, {300'000, 300'000}, {300'000, std::nullopt},
                             {300'000, 10}, {10, 300'000}};
  for (const auto& c : kCases) {
    Source source{pattern(c.size)};
    const auto body = read_request_body(c.declared, source.reader());
    ASSERT_TRUE(body.has_value()) << c.size;
    EXPECT_EQ(*body, source.bytes) << c.size;
  }
}

TEST(RequestBody, ADeclaredLengthSizesTheBufferOnce) {
  Source source{pattern(1'000'000), 64 * 1024};
  const auto body = read_request_body(source.bytes.size(), source.reader());
  ASSERT_TRUE(body.has_value());
  // The one spare byte leaves a non-empty span for the read that reports the end, so the buffer
  // need not grow past its first allocation.
  EXPECT_EQ(body->capacity(), source.bytes.size() + 1);
}

TEST(RequestBody, RefusesALengthPastTheLimitUnreadAndAFailedRead) {
  Source too_long{pattern(10)};
  EXPECT_FALSE(read_request_body(kMaxRequestBodyBytes + 1, too_long.reader()).has_value());
  EXPECT_EQ(too_long.reads, 0);
  // The failure comes after 150'000 bytes were delivered, half of the body, and that partial
  // content must not be returned.
  Source failing{pattern(300'000), 1000, 150'000};
  EXPECT_FALSE(read_request_body(std::nullopt, failing.reader()).has_value());
}

TEST(RequestBody, DeclaredLengthIsAPlainDecimalNumber) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> length;
  };
  // Twenty nines exceed the largest 64-bit value, 18446744073709551615, so overflow gives nullopt
  // instead of a wrapped number.
  constexpr Case kCases[] = {{"0", 0},           {"1234", 1234},        {"", std::nullopt}, {"-1", std::nullopt},
                             {"12a", std::nullopt}, {" 12", std::nullopt}, {"0x10", std::nullopt},
                             {"99999999999999999999", std::nullopt}};
  for (const auto& c : kCases) EXPECT_EQ(parse_body_length(c.text), c.length) << c.text;
}

}  // namespace
}  // namespace cva
