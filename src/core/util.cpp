#include "core/util.h"

#include <sodium.h>

#include <cstdlib>

namespace cva {
namespace {

void ensure_sodium() {
  static const bool ready = [] {
    if (sodium_init() < 0) std::abort();  // no usable random source: nothing safe can be done
    return true;
  }();
  (void)ready;
}

bool is_base64url_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

std::uint64_t unix_seconds(std::chrono::system_clock::time_point time) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch());
  if (time.time_since_epoch().count() < 0) return 0;
  return static_cast<std::uint64_t>(since_epoch.count());
}

std::uint64_t unix_time_now() { return unix_seconds(std::chrono::system_clock::now()); }

std::string encode_base64url(std::span<const std::uint8_t> bytes) {
  constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kVariant);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

std::optional<Bytes> decode_base64url(std::string_view text) {
  ensure_sodium();
  Bytes out(text.size() / 4 * 3 + 2);
  std::size_t decoded = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &decoded, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::nullopt;
  }
  out.resize(decoded);
  return out;
}

std::optional<SecretBytes> decode_base64url_exact(std::string_view text, std::size_t expected_length) {
  for (char c : text) {
    if (!is_base64url_char(c)) return std::nullopt;
  }
  ensure_sodium();
  // Room for one byte more than expected, so an over-long text is seen rather than truncated.
  SecretBytes out(expected_length + 1);
  std::size_t decoded = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &decoded, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size() || decoded != expected_length) {
    return std::nullopt;
  }
  out.truncate(decoded);
  return out;
}

void random_bytes(std::span<std::uint8_t> out) {
  ensure_sodium();
  randombytes_buf(out.data(), out.size());
}

}  // namespace cva
